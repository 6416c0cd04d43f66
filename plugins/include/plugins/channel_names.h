#pragma once

// The protocol of the four native plug-ins, shared by their native sides (plugins/native)
// and their app-side clients (app/platform): channel and method names, argument keys,
// answers and error codes.

namespace corvalin::plugins {

// Connectivity: "check" answers the current list of connection kinds; the event channel
// sends the current list to each new listener and a new list whenever it changes.
inline constexpr const char* kConnectivityChannel = "com.orvendel.corvalin/connectivity";
inline constexpr const char* kConnectivityChangesChannel =
    "com.orvendel.corvalin/connectivity_changes";
inline constexpr const char* kConnectivityCheck = "check";
inline constexpr const char* kConnectivityCheckFailed = "CHECK_FAILED";

// The connection kinds, in the words both sides use.
inline constexpr const char* kKindWifi = "wifi";
inline constexpr const char* kKindEthernet = "ethernet";
inline constexpr const char* kKindMobile = "mobile";
inline constexpr const char* kKindVpn = "vpn";
inline constexpr const char* kKindBluetooth = "bluetooth";
inline constexpr const char* kKindOther = "other";
inline constexpr const char* kKindNone = "none";

// Gallery: "hasAccess" and "requestAccess" answer whether the pictures folder can be
// written; "saveImage" {"bytes", "album", "name"} answers the saved file's path.
inline constexpr const char* kGalleryChannel = "com.orvendel.corvalin/gallery";
inline constexpr const char* kGalleryHasAccess = "hasAccess";
inline constexpr const char* kGalleryRequestAccess = "requestAccess";
inline constexpr const char* kGallerySaveImage = "saveImage";
inline constexpr const char* kArgBytes = "bytes";
inline constexpr const char* kArgAlbum = "album";
inline constexpr const char* kArgName = "name";
inline constexpr const char* kGalleryAccessDenied = "ACCESS_DENIED";
inline constexpr const char* kGalleryInvalidImage = "INVALID_IMAGE";
inline constexpr const char* kGallerySaveFailed = "SAVE_FAILED";

// Share: "share" {"text", optional "image" bytes, optional "imageName"} answers
// "success" or "dismissed" once the user has acted on the share dialog.
inline constexpr const char* kShareChannel = "com.orvendel.corvalin/share";
inline constexpr const char* kShareMethod = "share";
inline constexpr const char* kArgText = "text";
inline constexpr const char* kArgImage = "image";
inline constexpr const char* kArgImageName = "imageName";
inline constexpr const char* kShareSuccess = "success";
inline constexpr const char* kShareDismissed = "dismissed";
inline constexpr const char* kShareUnavailable = "unavailable";
inline constexpr const char* kShareBusy = "SHARE_BUSY";

// URL opening: "canLaunch" and "launch" {"url"} answer a bool.
inline constexpr const char* kUrlOpenerChannel = "com.orvendel.corvalin/url_opener";
inline constexpr const char* kUrlCanLaunch = "canLaunch";
inline constexpr const char* kUrlLaunch = "launch";
inline constexpr const char* kArgUrl = "url";

// Every plug-in answers a malformed argument with this code.
inline constexpr const char* kInvalidArgs = "INVALID_ARGS";

} // namespace corvalin::plugins
