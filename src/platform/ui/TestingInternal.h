#pragma once
// Hooks that the UI platform calls into its test support. Internal to the platform.

#include "platform/ui/Forms.h"

namespace plat::testing::detail {
void modalShown(TForm* form);
void modalClosed(TForm* form);
void showExceptionBox(const String& text);
bool screenOverride(int& width, int& height);
bool browserEngineAllowed();
}  // namespace plat::testing::detail
