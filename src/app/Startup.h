#pragma once
// Start-up: the data module first, then the windows in the order they are registered; the login
// dialog is the only one shown. Returns 0 on every path.

int runApplication();
