// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/program/X11Windows.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace zorvane::test {

namespace {

// Turns xcb's request and reply pairs into blocking queries about other programs' windows. Each
// query waits for its reply and holds it in a Reply, which releases xcb's malloc'ed memory with
// free. Errors are not collected, so a failed request, for instance on a window that has just
// closed, arrives as a null reply and becomes an empty, zero or false result. Searching and
// stacking build on the property readers, and nothing is cached, so two calls may see different
// states. Apart from FindAll and Find, the queries use the connection unchecked, so Connected()
// must hold first.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Take(T* reply) {
  return Reply<T>(reply, &std::free);
}

// The 0 is only_if_exists: a name the server does not know yet is created, so XCB_ATOM_NONE comes
// back only when the request fails.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto reply = Take(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

X11Windows::X11Windows() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even when it fails, and that object must still be disconnected
  // to be released. connection_ then stays null, which is what Connected() reports.
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return;
  }
  connection_ = c;
  // The iterator starts at the first screen, so windows on other screens of the display are not
  // looked at.
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

X11Windows::~X11Windows() {
  if (connection_)
    xcb_disconnect(connection_);
}

// Only a _NET_WM_NAME of type UTF8_STRING counts; with another type the server returns no value. A
// window that sets just the old WM_NAME therefore has an empty title. The limit of 1024 is in
// 32-bit units, so 4096 bytes.
QString X11Windows::Title(xcb_window_t window) {
  const xcb_atom_t utf8 = Atom(connection_, "UTF8_STRING");
  const xcb_atom_t netName = Atom(connection_, "_NET_WM_NAME");
  auto reply = Take(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, netName, utf8, 0, 1024), nullptr));
  if (!reply || xcb_get_property_value_length(reply.get()) == 0)
    return {};
  return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
}

std::optional<xcb_window_t> X11Windows::Find(const QString& title) {
  const std::vector<xcb_window_t> all = FindAll(title);
  if (all.empty())
    return std::nullopt;
  // FindAll lists from the bottom up, so with several matches this is the lowest one.
  return all.front();
}

std::vector<xcb_window_t> X11Windows::FindAll(const QString& title) {
  std::vector<xcb_window_t> found;
  if (!connection_)
    return found;
  // Under a window manager the root's children are its frames.
  std::vector<xcb_window_t> candidates = Stacking();
  // Without a client list the root's own children are the top-level windows; the server returns
  // them bottom first too, so the order of the result stays the same.
  if (candidates.empty()) {
    auto tree =
        Take(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
      return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The child list lies inside the reply's memory, so it is copied out before tree is released.
    candidates.assign(children, children + xcb_query_tree_children_length(tree.get()));
  }
  for (xcb_window_t window : candidates)
    if (Viewable(window) && Title(window) == title)
      found.push_back(window);
  return found;
}

bool X11Windows::WindowManagerRunning() {
  return !Items(root_, "_NET_SUPPORTING_WM_CHECK").empty();
}

bool X11Windows::Viewable(xcb_window_t window) {
  auto attributes = Take(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window), nullptr));
  // The viewable state requires all ancestors to be mapped as well, so a client inside an unmapped
  // frame does not count.
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

QRect X11Windows::Geometry(xcb_window_t window) {
  auto g =
      Take(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  // A window's own x and y are relative to its parent, which may be a frame, so its origin is
  // translated to the root. A client at (1, 20) in a frame at (100, 50) gives (101, 70).
  auto at = Take(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
  return g && at ? QRect(at->dst_x, at->dst_y, g->width, g->height) : QRect();
}

QRect X11Windows::FrameGeometry(xcb_window_t window) {
  const std::vector<uint32_t> extents = Items(window, "_NET_FRAME_EXTENTS");  // l, r, t, b
  const QRect inner = Geometry(window);
  if (extents.size() != 4)
    return inner;
  // The property's order is left, right, top, bottom, but adjusted() takes left, top, right,
  // bottom, hence indexes 0, 2, 1, 3. Extents 1, 1, 20, 5 around a 200 x 100 window at (100, 100)
  // give 202 x 125 at (99, 80). The casts come before the minus because negating an unsigned value
  // would wrap.
  return inner.adjusted(-static_cast<int>(extents[0]), -static_cast<int>(extents[2]),
                        static_cast<int>(extents[1]), static_cast<int>(extents[3]));
}

std::vector<xcb_window_t> X11Windows::Stacking() {
  const std::vector<uint32_t> items = Items(root_, "_NET_CLIENT_LIST_STACKING");
  return {items.begin(), items.end()};
}

// A higher index is nearer the top. Each call reads the list anew, so comparing two windows
// compares two moments, and a caller should poll until the order settles.
int X11Windows::StackingIndex(xcb_window_t window) {
  const std::vector<xcb_window_t> stack = Stacking();
  for (size_t i = 0; i < stack.size(); ++i)
    if (stack[i] == window)
      return static_cast<int>(i);
  return -1;
}

xcb_atom_t X11Windows::AtomOf(const char* name) {
  return Atom(connection_, name);
}

QByteArray X11Windows::Bytes(xcb_window_t window, const char* property) {
  auto reply =
      Take(xcb_get_property_reply(connection_,
                                  xcb_get_property(connection_, 0, window, AtomOf(property),
                                                   XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                                  nullptr));
  if (!reply)
    return {};
  // The explicit length keeps embedded NULs, as in WM_CLASS, and QByteArray makes its own copy
  // before the reply is freed.
  return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                    xcb_get_property_value_length(reply.get()));
}

std::vector<uint32_t> X11Windows::Items(xcb_window_t window, const char* property) {
  // Long enough for a few icons of up to 128 x 128.
  auto reply =
      Take(xcb_get_property_reply(connection_,
                                  xcb_get_property(connection_, 0, window, AtomOf(property),
                                                   XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                                  nullptr));
  // A property that is not set comes back with format 0, so it ends here as an empty list, just
  // like one of 8-bit or 16-bit items.
  if (!reply || reply->format != 32)
    return {};
  const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  // The value length is in bytes; xcb delivers 32-bit items as four bytes each, so 16 bytes make 4
  // items.
  return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

QStringList X11Windows::AtomNames(xcb_window_t window, const char* property) {
  QStringList names;
  for (uint32_t atom : Items(window, property)) {
    auto reply =
        Take(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
    // An atom whose name cannot be fetched is left out, so the list can be shorter than the
    // property.
    if (reply)
      names << QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                                   xcb_get_atom_name_name_length(reply.get()));
  }
  return names;
}

xcb_window_t X11Windows::TransientFor(xcb_window_t window) {
  const std::vector<uint32_t> items = Items(window, "WM_TRANSIENT_FOR");
  return items.empty() ? 0 : items.front();
}

xcb_keycode_t X11Windows::KeycodeOf(uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  const uint8_t first = setup->min_keycode;
  // Keycodes run from 8 to at most 255, so the count is at most 248 and fits in a byte.
  const uint8_t count = static_cast<uint8_t>(setup->max_keycode - first + 1);
  auto map = Take(xcb_get_keyboard_mapping_reply(
      connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr));
  if (!map)
    return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  // The table holds keysyms_per_keycode entries for each key in turn. With 7 per key and first 8,
  // a match at index 10 is k = 1, s = 3, so keycode 9. A match in any column counts, so a symbol
  // that needs Shift gives only its key, and the caller supplies the modifier. Since keycodes
  // start at 8, 0 can mean not found.
  for (int k = 0; k < count; ++k)
    for (int s = 0; s < map->keysyms_per_keycode; ++s)
      if (syms[k * map->keysyms_per_keycode + s] == keysym)
        return static_cast<xcb_keycode_t>(first + k);
  return 0;
}

void X11Windows::TypeKey(xcb_window_t window, uint32_t keysym, uint16_t modifiers) {
  const xcb_keycode_t code = KeycodeOf(keysym);
  // A release event has the same layout as a press, so one struct serves for both and only the
  // type differs.
  for (uint8_t type : {uint8_t{XCB_KEY_PRESS}, uint8_t{XCB_KEY_RELEASE}}) {
    xcb_key_press_event_t e{};
    e.response_type = type;
    e.detail = code;
    e.time = XCB_CURRENT_TIME;
    e.root = root_;
    e.event = window;
    e.child = XCB_NONE;
    e.state = modifiers;
    e.same_screen = 1;
    xcb_send_event(connection_, 1, window,
                   type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char*>(&e));
  }
  // xcb_send_event only queues the events; without the flush they could stay in the buffer.
  // Nothing waits for the window to handle them, so the caller has to wait for the effect.
  xcb_flush(connection_);
}

}  // namespace zorvane::test
