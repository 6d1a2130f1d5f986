#pragma once
// BASIC runtime conventions (rounding, Val, Str, Format, CBool).
namespace rt {}
