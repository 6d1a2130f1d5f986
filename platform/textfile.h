#pragma once
// Text files in the runtime conventions.
namespace rt {}
