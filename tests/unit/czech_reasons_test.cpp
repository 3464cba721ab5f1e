// SPDX-License-Identifier: GPL-3.0-or-later
// The sources' reasons said in Czech for the boxes: each phrase a source
// gives, with what it quotes kept; the reasons real files give through the
// real decoder; a reason no source gives stays as it is.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/SoundFileReader.h"
#include "platform/wavein/CzechReasons.h"

namespace zorvane {
namespace {

// The expected text is compared whole, so the quoted path, name or number has to come through
// unchanged inside the Czech sentence.
TEST(CzechReasons, EachPhraseOfTheSourcesKeepsWhatItQuotes) {
  struct Case {
    const char* english;
    const char* czech;
  };
  // Some paths and names contain a colon and a space, so a cut at the first colon would lose part
  // of them. Known system errors are translated, while an unknown one is kept as it came. A reason
  // that already ends in a full stop must not get a second one, and a phrase that is not known, or
  // an empty one, is returned as it is.
  for (const Case& c : std::vector<Case>{
           {"no sound server answered", "Žádný zvukový server neodpověděl."},
           {"the sound server did not answer in time", "Zvukový server neodpověděl včas."},
           {"the sound server has no source named \"zv: mic\"",
            "Zvukový server nemá zdroj s názvem „zv: mic“."},
           {"the sound source is not available",
            "Zdroj zvuku není dostupný: zvukový server skončil nebo nahrávání ukončil."},
           {"cannot open /x/a: b.wav: No such file or directory",
            "Soubor /x/a: b.wav nelze otevřít: soubor neexistuje."},
           {"cannot open /x/a.wav: Permission denied",
            "Soubor /x/a.wav nelze otevřít: přístup odepřen."},
           {"cannot open /x/a.wav: Nějaká jiná chyba",
            "Soubor /x/a.wav nelze otevřít: Nějaká jiná chyba."},
           {"/x/hudba is a folder, not a sound file", "/x/hudba je složka, ne zvukový soubor."},
           {"/x/a: b.ogg: Format not recognised.",
            "Soubor /x/a: b.ogg: formát souboru nebyl rozpoznán."},
           {"/x/a.wav: the sample rate 500 Hz is outside 1000 to 768000 Hz",
            "Soubor /x/a.wav: vzorkovací kmitočet 500 Hz je mimo rozsah 1000 až 768000 Hz."},
           {"/x/s.fifo: no answer within 250 ms",
            "Soubor /x/s.fifo: do 250 ms nepřišla žádná data."},
           {"/x/a.wav: the file holds no sound", "Soubor /x/a.wav: soubor neobsahuje žádný zvuk."},
           {"something no source says", "something no source says"},
           {"", ""},
       }) {
    EXPECT_EQ(CzechReason(c.english), c.czech) << c.english;
  }
}

// What the decoder says of files it cannot play, from the files themselves.
TEST(CzechReasons, TheDecodersReasonsComeInCzech) {
  // Deletes the folder and what was put in it when the test ends, also after a failed ASSERT.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string base = dir.path().toStdString();
  std::ofstream(base + "/notes.txt") << "Some words, no sound.\n";
  // The folder carries a sound file's ending, so the reason must come from what stands at the path
  // and not from its name.
  std::filesystem::create_directory(base + "/folder.flac");
  struct Case {
    std::string path;
    std::string czech;
  };
  // The expected sentences are put together at run time because the folder's name differs from run
  // to run.
  for (const Case& c : std::vector<Case>{
           {base + "/missing.wav",
            "Soubor " + base + "/missing.wav nelze otevřít: soubor neexistuje."},
           {base + "/folder.flac", base + "/folder.flac je složka, ne zvukový soubor."},
           {base + "/notes.txt", "Soubor " + base + "/notes.txt: formát souboru nebyl rozpoznán."},
       }) {
    // A new reader for each case, so no reason can be left over from the one before.
    SoundFileReader reader;
    // Failure is read only after Open has returned false, so a file that opens ends the test here.
    ASSERT_FALSE(reader.Open(c.path));
    EXPECT_EQ(CzechReason(reader.Failure()), c.czech) << reader.Failure();
  }
}

}  // namespace
}  // namespace zorvane
