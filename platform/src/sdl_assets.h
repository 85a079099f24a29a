#pragma once
// Fonts and image surfaces shared by measuring and drawing.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <string>

namespace platform::detail {

// A font of a face name or file at a pixel size; null when none can be opened.
TTF_Font* fontFor(const std::string& face, int pixelSize);
// The decoded image (owned by the cache, ARGB8888); null when unreadable.
SDL_Surface* imageSurface(const std::string& path);
// Drops every cached font and image.
void clearAssetCaches();
// SDL and SDL_ttf started once for the process (no video needed).
bool ensureSdlCore();

}  // namespace platform::detail
