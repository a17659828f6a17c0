// msgdesk-viewer's own settings for the address sanitizer (the asan preset);
// other builds compile nothing here.
//
// The web engine this program hosts deletes some objects of its own with the
// size of another type than the one it made them with (seen as a page closes,
// inside the engine's destruction of its web contents). The engine's library
// is not built with the sanitizer and the report cannot be suppressed by
// library, so that one check is off in this program; every other check stays
// on here, and every other program keeps that one too.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORN_VIEWER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORN_VIEWER_ADDRESS_SANITIZER 1
#endif

#if defined(ORN_VIEWER_ADDRESS_SANITIZER)
// Read by the sanitizer's runtime as the process starts, before ASAN_OPTIONS.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
#endif
