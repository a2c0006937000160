// Linked, in the sanitizer build only, into the programs that load the browser engine: the
// program itself and the test program of the report windows.
//
// The engine (libQt6WebEngineCore, not built with the sanitizers) frees one of its own objects,
// as a page is destroyed (~WebContentsAdapter), with a size other than the one it was made with:
// made as 88 bytes and freed as 24, both inside the engine, with no code of the program between.
// A program of a few lines that only makes a page, loads a line of HTML and deletes the page gets
// the same report, so it is the engine's own. The sanitizers' operator delete sees that sized
// delete and stops the program. The address sanitizer has no way to allow one report of this kind
// by place, so this check, and only this one, is off in those programs. Options given in
// ASAN_OPTIONS still apply on top.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
