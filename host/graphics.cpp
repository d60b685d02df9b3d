// Graphics objects: drawing into a picture or a window's framebuffer with a
// fore colour, rectangles, lines, pixels and pictures, directly on the DIB
// bits at the target's depth. The methods are registered by declaration like
// any class's, so the plugin and applications reach them by name.

#include <stdint.h>

#include <algorithm>

#include "host/host_impl.h"

namespace host {
namespace {

// Stops the program for an object that is no graphics, so the drawing functions below need no
// check.
GraphicsState& graphicsOf(const Runtime::Impl& h, HostObject graphics, const char* what) {
  Object& o = h.use(graphics, what);
  if (!o.graphics) h.fatal(std::string(what) + " on a " + o.cls->name + " object, not a graphics");
  return *o.graphics;
}

// The pixels a graphics draws on (none for a graphics made without a
// target), and where its (0, 0) lies in them.
struct View {
  Raster raster;
  // Added to the caller's coordinates to get raster coordinates.
  int64_t dx = 0, dy = 0;
  // Adds in 64 bits and clamps, so a coordinate near the end of the 32-bit range stays at that end
  // instead of wrapping round to the other side.
  int32_t x(int32_t v) const { return int32_t(std::clamp<int64_t>(v + dx, INT32_MIN, INT32_MAX)); }
  int32_t y(int32_t v) const { return int32_t(std::clamp<int64_t>(v + dy, INT32_MIN, INT32_MAX)); }
};

// Gives an empty view when there is no target or the control lies wholly outside it. Take a
// 100-pixel-wide window: a control at left -10 with width 50 gets columns 0 to 39 and dx = -10, so
// its x = 10 lands on column 0. A control at left 20 gets a raster that starts at column 20, and
// dx = 0.
View view(const Runtime::Impl& h, const GraphicsState& g) {
  const Raster* r = g.target ? h.rasterOf(g.target) : nullptr;
  if (!r) return {};
  if (!g.clipped) return {*r};
  // The part of the control inside the target, as a raster of its own.
  const int64_t x0 = std::clamp<int64_t>(g.left, 0, r->width);
  const int64_t x1 = std::clamp<int64_t>(int64_t(g.left) + g.width, 0, r->width);
  const int64_t y0 = std::clamp<int64_t>(g.top, 0, r->height);
  const int64_t y1 = std::clamp<int64_t>(int64_t(g.top) + g.height, 0, r->height);
  if (x0 >= x1 || y0 >= y1) return {};
  // The copy shares the target's bits and keeps its rowBytes, so stepping down a row still crosses
  // the full width of the target.
  Raster part = *r;
  // Moves to the first visible pixel; at depth 32, an x0 of 20 skips 80 bytes within the row.
  part.bits += y0 * r->rowBytes + x0 * (r->depth / 8);
  part.width = int32_t(x1 - x0);
  part.height = int32_t(y1 - y0);
  // What the clamping cut off at the left and top: zero for an edge inside the target, negative
  // for one before it.
  return {part, g.left - x0, g.top - y0};
}

// One getter for three properties, told apart by the param in kGraphicsProperties: 0 is the
// colour, 1 the width, 2 the height.
extern "C" intptr_t kvhost_graphicsGet(HostObject graphics, intptr_t param) noexcept {
  Runtime::Impl& h = currentImpl();
  const GraphicsState& g = graphicsOf(h, graphics, "a Graphics property");
  if (param == 0) return intptr_t(g.foreColor);
  const Raster* r = g.target ? h.rasterOf(g.target) : nullptr;
  // A clipped graphics reports the control's full size, even where part of it hangs outside the
  // window.
  if (g.clipped) return param == 1 ? g.width : g.height;
  return r ? (param == 1 ? r->width : r->height) : 0;
}

// The top byte is dropped: 0xFF112233 is stored as 0x00112233.
extern "C" void kvhost_graphicsSetForeColor(HostObject graphics, intptr_t, intptr_t value) noexcept {
  graphicsOf(currentImpl(), graphics, "ForeColor").foreColor = Color(value) & 0x00FFFFFF;
}

// Only the corner is shifted; width and height pass through unchanged. The raster is already cut
// to the control, which keeps the fill inside it.
extern "C" void kvhost_graphicsFillRect(HostObject graphics, int32_t x, int32_t y, int32_t w, int32_t h) noexcept {
  Runtime::Impl& impl = currentImpl();
  const GraphicsState& g = graphicsOf(impl, graphics, "FillRect");
  const View v = view(impl, g);
  fillRect(v.raster, v.x(x), v.y(y), w, h, g.foreColor);
}

extern "C" void kvhost_graphicsDrawLine(HostObject graphics, int32_t x1, int32_t y1, int32_t x2, int32_t y2) noexcept {
  Runtime::Impl& impl = currentImpl();
  const GraphicsState& g = graphicsOf(impl, graphics, "DrawLine");
  const View v = view(impl, g);
  drawLine(v.raster, v.x(x1), v.y(y1), v.x(x2), v.y(y2), g.foreColor);
}

// Uses the colour it is given and leaves ForeColor alone.
extern "C" void kvhost_graphicsPixel(HostObject graphics, int32_t x, int32_t y, int32_t color) noexcept {
  Runtime::Impl& impl = currentImpl();
  const View v = view(impl, graphicsOf(impl, graphics, "Pixel"));
  putPixel(v.raster, v.x(x), v.y(y), Color(color));
}

// A null picture draws nothing and is no error, but an object of another class stops the program.
extern "C" void kvhost_graphicsDrawPicture(HostObject graphics, HostObject picture, int32_t x, int32_t y) noexcept {
  Runtime::Impl& impl = currentImpl();
  const GraphicsState& g = graphicsOf(impl, graphics, "DrawPicture");
  if (!picture) return;
  const Object& p = impl.use(picture, "DrawPicture");
  if (!p.picture) impl.fatal("DrawPicture of a " + p.cls->name + " object, not a picture");
  const View v = view(impl, g);
  drawRaster(v.raster, v.x(x), v.y(y), p.picture->dib.raster);
}

static_assert(std::is_convertible_v<decltype(&kvhost_graphicsFillRect), FillRectMethod>);

// The records hold getters and setters as Word and methods as void*, hence the two casts. They
// drop the signature, so the compiler no longer checks a table row against its function.
template <class F>
Word word(F* f) {
  return reinterpret_cast<Word>(f);
}

template <class F>
void* method(F* f) {
  return reinterpret_cast<void*>(f);
}

// The number before the braces is the param handed to kvhost_graphicsGet and must match its cases.
// A setter of 0 means that the property has none.
PropertyEntry kGraphicsProperties[] = {
    {nullptr, "ForeColor", "Color", 0, word(kvhost_graphicsGet), word(kvhost_graphicsSetForeColor), 0, {}},
    {nullptr, "Width", "Integer", 0, word(kvhost_graphicsGet), 0, 1, {}},
    {nullptr, "Height", "Integer", 0, word(kvhost_graphicsGet), 0, 2, {}},
};

// Calls are built from the declared argument types, so each declaration must agree with the
// parameters its function takes after the graphics.
MethodEntry kGraphicsMethods[] = {
    {method(kvhost_graphicsFillRect), 0, "FillRect( x as integer, y as integer, w as integer, h as integer)", 0},
    {method(kvhost_graphicsDrawLine), 0, "DrawLine(x1 as integer, y1 as integer, x2 as integer, y2 as integer)", 0},
    {method(kvhost_graphicsPixel), 0, "Pixel(x as integer, y as integer, c as Color)", 0},
    {method(kvhost_graphicsDrawPicture), 0, "DrawPicture(p as Picture, x as integer, y as integer)", 0},
};

}  // namespace

// The 3 and the 4 are the lengths of the two tables above and must change with them.
ClassRecord gGraphicsRecord = {9, "Graphics", 0, 0, 16, nullptr, 0, kGraphicsProperties, 3, kGraphicsMethods, 4, {}};

// Answers null, without stopping the program, for an unknown or released object and for one that
// has no pixels. The pointer leads into the object itself, so it must not be kept beyond the
// object's life.
const Raster* Runtime::Impl::rasterOf(HostObject object) const {
  const Object* o = find(object);
  if (!o || o->life == Object::Life::Released) return nullptr;
  if (o->picture) return &o->picture->dib.raster;
  if (o->window) return &o->window->framebuffer.raster;
  return nullptr;
}

HDC Runtime::Impl::dcOf(HostObject object) const {
  const Object* o = find(object);
  if (!o || o->life == Object::Life::Released) return nullptr;
  if (o->picture) return o->picture->dib.dc;
  if (o->window) return o->window->framebuffer.dc;
  return nullptr;
}

// The target is locked so that it outlives the graphics. The lock is taken only once the graphics
// exists, so a failed construction leaves the target's count as it was. The target must be a known
// object, since the result of find is not checked.
HostObject Runtime::Impl::newGraphics(HostObject targetObject) {
  HostObject graphics = construct(graphicsClass);
  if (!graphics) return nullptr;
  lock(*find(targetObject), "a new graphics");
  find(graphics)->graphics->target = targetObject;
  return graphics;
}

// Gives back the lock that newGraphics took. The target is cleared first, so the graphics no
// longer refers to an object that the unlock may release.
void Runtime::Impl::releaseGraphics(Object& o) {
  HostObject t = o.graphics->target;
  o.graphics->target = nullptr;
  if (t) unlock(*find(t), "releasing a graphics");
}

// Takes a window as well as a picture.
HostObject Runtime::graphicsOf(HostObject picture) {
  Object& o = impl_->use(picture, "graphicsOf");
  if (!o.picture && !o.window) impl_->fatal("graphicsOf a " + o.cls->name + " object");
  return impl_->newGraphics(picture);
}

// This helper and those below call the same functions the method and property tables point to, so
// drawing by name and drawing through a helper give the same pixels.
void Runtime::setForeColor(HostObject graphics, Color color) { kvhost_graphicsSetForeColor(graphics, 0, color); }

void Runtime::fillRect(HostObject graphics, int32_t x, int32_t y, int32_t width, int32_t height) {
  kvhost_graphicsFillRect(graphics, x, y, width, height);
}

void Runtime::drawLine(HostObject graphics, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  kvhost_graphicsDrawLine(graphics, x1, y1, x2, y2);
}

void Runtime::setPixel(HostObject graphics, int32_t x, int32_t y, Color color) {
  kvhost_graphicsPixel(graphics, x, y, int32_t(color));
}

void Runtime::drawPicture(HostObject graphics, HostObject picture, int32_t x, int32_t y) {
  kvhost_graphicsDrawPicture(graphics, picture, x, y);
}

// The qualified name is needed: inside this member, a plain graphicsOf would find
// Runtime::graphicsOf, which makes a new graphics.
HDC Runtime::graphicsDC(HostObject graphics) const {
  return impl_->dcOf(host::graphicsOf(*impl_, graphics, "graphicsDC").target);
}

}  // namespace host

// The DC belongs to the whole target: unlike the methods above, drawing through it is neither
// shifted to the control nor clipped to it. Null when the graphics has no target.
extern "C" HDC kvhost_KOVAGraphicsDC(HostObject graphics) noexcept {
  host::Runtime::Impl& h = host::serviceImpl("KOVAGraphicsDC");
  host::Object* o = h.serviceObject(graphics, "KOVAGraphicsDC", host::ClassDef::Kind::Graphics);
  return o ? h.dcOf(o->graphics->target) : nullptr;
}

// Makes a new graphics on each call, so the caller has one lock to give back for each; until then
// the graphics keeps the picture locked.
extern "C" HostObject kvhost_pluginPictureGraphicsGetter(HostObject picture) noexcept {
  host::Runtime::Impl& h = host::serviceImpl("pluginPictureGraphicsGetter");
  host::Object* o = h.serviceObject(picture, "pluginPictureGraphicsGetter", host::ClassDef::Kind::Picture);
  return o ? h.newGraphics(picture) : nullptr;
}
