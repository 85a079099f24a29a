#pragma once
// The walk over the display tree that draws it onto a canvas
// (render_walk.cpp): shapes, images, texts, clips, masks, effects.
#include <cairo.h>

#include "platform/display.h"
#include "platform/render.h"
#include "render_surfaces.h"

namespace platform::drawing {

// Draws `root` and its subtree through `view` (content to pixels) inside
// `clip`; with `ownParents` the root takes its parents' alpha and visibility.
void walkTree(cairo_t* cr, Caches& caches, const Transform& view, double scale, RenderStats& stats,
              const DisplayObject& root, PixRect clip, bool ownParents);

}  // namespace platform::drawing
