// Pictures: blank at depth 8, 16, 24 or 32, each a top-down DIB section with
// its own permanent memory DC; their description for the plugin, and the
// primitive that draws one into a device context.

#include <algorithm>

#include "host/host_impl.h"

namespace host {
namespace {

// Implements the built-in Picture class: its properties, its creation and pixel access for the
// application, and the services the plugin calls on it. Both ways of making a picture go through
// Impl::newPicture, which constructs the object, creates its bitmap and fills it white. The
// application's methods reach the state through pictureOf, where a wrong handle is fatal, while
// the plugin's services use serviceObject, which reports a null handle or another kind of object
// and lets the service return. Description locks are counted per picture, apart from the object's
// own locks, and do not keep it alive.
constexpr Color kWhite = 0x00FFFFFF;
constexpr int32_t kBitmapPicture = 1;  // the description's kind

// The reference is good only until the picture is released, since release destroys the state
// behind it.
PictureState& pictureOf(const Runtime::Impl& h, HostObject picture, const char* what) {
  Object& o = h.use(picture, what);
  if (!o.picture) h.fatal(std::string(what) + " on a " + o.cls->name + " object, not a picture");
  return *o.picture;
}

// One getter serves all three properties: the rows of the table below pass 0 for the width, 1 for
// the height and 2 for the depth.
extern "C" intptr_t kvhost_pictureSize(HostObject picture, intptr_t param) noexcept {
  const Raster& r = pictureOf(currentImpl(), picture, "a Picture property").dib.raster;
  return param == 0 ? r.width : param == 1 ? r.height : r.depth;
}

template <class F>
Word word(F* f) {
  // The property table stores its getters as Word values, so the function's address is turned into
  // a number.
  return reinterpret_cast<Word>(f);
}

PropertyEntry kPictureProperties[] = {
    {nullptr, "Width", "Integer", 0, word(kvhost_pictureSize), 0, 0, {}},
    {nullptr, "Height", "Integer", 0, word(kvhost_pictureSize), 0, 1, {}},
    {nullptr, "Depth", "Integer", 0, word(kvhost_pictureSize), 0, 2, {}},
};

}  // namespace

ClassRecord gPictureRecord = {9, "Picture", 0, 0, 16, nullptr, 0, kPictureProperties, 3, nullptr, 0, {}};

HostObject Runtime::Impl::newPicture(int32_t width, int32_t height, int32_t depth) {
  const std::string what = "no picture of " + std::to_string(width) + " x " + std::to_string(height) + " at depth " +
                           std::to_string(depth) + ": ";
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
    lastError = what + "the depth must be 8, 16, 24 or 32";
    return nullptr;
  }
  if (width <= 0 || height <= 0) {
    lastError = what + "the width and the height must be at least 1";
    return nullptr;
  }
  HostObject picture = construct(pictureClass);
  if (!picture) {
    lastError = what + "no memory for the object";
    return nullptr;
  }
  Object& o = *find(picture);
  std::string why;
  if (!createDib(width, height, depth, o.picture->dib, why)) {
    lastError = what + why;
    unlock(o, "newPicture");
    return nullptr;
  }
  fillRaster(o.picture->dib.raster, kWhite);
  return picture;
}

void Runtime::Impl::destroyPicture(Object& o) {
  // A description left locked is reported, but the release goes on.
  if (o.picture->descriptionLocks != 0)
    error("a Picture object " + describe(o.address) + " went while its description was locked " +
          std::to_string(o.picture->descriptionLocks) + " times");
  destroyDib(o.picture->dib);
}

HostObject Runtime::newPicture(int32_t width, int32_t height, int32_t depth) {
  return impl_->newPicture(width, height, depth);
}

int32_t Runtime::pictureWidth(HostObject picture) const {
  return pictureOf(*impl_, picture, "pictureWidth").dib.raster.width;
}

int32_t Runtime::pictureHeight(HostObject picture) const {
  return pictureOf(*impl_, picture, "pictureHeight").dib.raster.height;
}

int32_t Runtime::pictureDepth(HostObject picture) const {
  return pictureOf(*impl_, picture, "pictureDepth").dib.raster.depth;
}

Color Runtime::picturePixel(HostObject picture, int32_t x, int32_t y) const {
  return pixelAt(pictureOf(*impl_, picture, "picturePixel").dib.raster, x, y);
}

void Runtime::setPicturePixel(HostObject picture, int32_t x, int32_t y, Color color) {
  putPixel(pictureOf(*impl_, picture, "setPicturePixel").dib.raster, x, y, color);
}

void Runtime::fillPicture(HostObject picture, Color color) {
  fillRaster(pictureOf(*impl_, picture, "fillPicture").dib.raster, color);
}

// The bitmap stays the picture's own: the caller must not delete it, and it goes with the picture.
HBITMAP Runtime::pictureBitmap(HostObject picture) const {
  return pictureOf(*impl_, picture, "pictureBitmap").dib.bitmap;
}

int Runtime::pictureDescriptionLocks(HostObject picture) const {
  return pictureOf(*impl_, picture, "pictureDescriptionLocks").descriptionLocks;
}

}  // namespace host

using host::ClassDef;
using host::Runtime;

extern "C" void kvhost_lockPictureDescription(HostObject picture, PictureDescription* out) noexcept {
  Runtime::Impl& h = host::serviceImpl("lockPictureDescription");
  // Looked up before out is tested, so a bad handle is reported even when there is nothing to
  // fill.
  host::Object* o = h.serviceObject(picture, "lockPictureDescription", ClassDef::Kind::Picture);
  if (!out) {
    h.error("\"lockPictureDescription\" was given nothing to fill");
    return;
  }
  *out = PictureDescription{};
  // The caller's description is already zeroed here, so after a failure its kind is 0 instead of
  // kBitmapPicture. No lock was counted, so none may be given back.
  if (!o) return;
  const host::Raster& r = o->picture->dib.raster;
  *out = {host::kBitmapPicture, r.depth, r.width, r.height, r.rowBytes, 0};
  ++o->picture->descriptionLocks;
}

extern "C" void kvhost_unlockPictureDescription(HostObject picture) noexcept {
  Runtime::Impl& h = host::serviceImpl("unlockPictureDescription");
  host::Object* o = h.serviceObject(picture, "unlockPictureDescription", ClassDef::Kind::Picture);
  if (!o) return;
  // Keeps the count from going below zero when there are more unlocks than locks.
  if (o->picture->descriptionLocks == 0) {
    h.error("\"unlockPictureDescription\" on a Picture object " + host::describe(picture) +
            " whose description is not locked");
    return;
  }
  --o->picture->descriptionLocks;
}

// Only flags 0 is known: the picture drawn at the rectangle's top-left
// corner, as much of it as the rectangle holds.
extern "C" void kvhost_drawPicturePrimitive(HDC dc, HostObject picture, const ControlBounds* rect,
                                            int32_t flags) noexcept {
  Runtime::Impl& h = host::serviceImpl("drawPicturePrimitive");
  host::Object* o = h.serviceObject(picture, "drawPicturePrimitive", ClassDef::Kind::Picture);
  if (!rect) {
    h.error("\"drawPicturePrimitive\" was given no rectangle");
    return;
  }
  if (flags != 0) h.error("\"drawPicturePrimitive\" was given the flags " + std::to_string(flags));
  if (!o || !dc) return;
  const host::Dib& dib = o->picture->dib;
  const int32_t width = std::min<int32_t>(int32_t(rect->right) - rect->left, dib.raster.width);
  const int32_t height = std::min<int32_t>(int32_t(rect->bottom) - rect->top, dib.raster.height);
  if (width <= 0 || height <= 0 || !dib.dc) return;
  BitBlt(dc, rect->left, rect->top, width, height, dib.dc, 0, 0, SRCCOPY);
}

extern "C" HostObject kvhost_newPicture(int32_t width, int32_t height, int32_t depth) noexcept {
  Runtime::Impl& h = host::serviceImpl("newPicture");
  HostObject picture = h.newPicture(width, height, depth);
  // Set only on this route, not in Runtime::newPicture, so that pluginHeldPictures leaves out the
  // application's own pictures.
  if (picture) h.find(picture)->picture->madeForPlugin = true;
  return picture;
}
