#pragma once
// Everything of the scene platform layer's core.
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/easing.h"
#include "platform/events.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "platform/touch.h"
#include "platform/transition.h"
