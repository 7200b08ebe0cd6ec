// The .gdextension file through which the host loads an extension, as the game engine does: its
// [configuration] (entry symbol, compatible engine versions) and its [libraries] chosen by
// feature tag.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vexlo_host {

// The engine version this host stands in for; a manifest's compatibility_minimum above it is
// refused.
constexpr const char *kHostGodotVersion = "4.3";

struct ExtensionManifest {
    std::string path;           // the manifest file itself
    std::string entry_symbol;
    std::string compatibility_minimum;
    std::string compatibility_maximum; // empty when not given
    bool reloadable = false;
    // [libraries] in file order: feature tags ("linux.x86_64", "ios.debug", ...) and their paths
    // as written.
    std::vector<std::pair<std::string, std::string>> libraries;
};

// Reads a manifest. On failure returns false with a one-line reason in r_error. The ios.* entries
// are checked for form (feature-tag keys, .xcframework or .framework paths) though never loaded.
bool parse_manifest(const std::string &text, const std::string &path, ExtensionManifest &r_manifest,
                    std::string &r_error);

// The library entry whose every dot-separated tag is one of `features`; the most specific entry
// wins, the first one written among equals. Empty when none fits.
std::string select_library(const ExtensionManifest &manifest, const std::vector<std::string> &features,
                           std::string *r_key = nullptr);

// Compares dotted versions ("4.2" < "4.2.1" < "4.10"); false when either is not one.
bool compare_versions(const std::string &a, const std::string &b, int &r_order);

// Writes a manifest naming one library for this machine's feature tag; for tests and tools that
// load a library built elsewhere. Returns false when the file cannot be written.
bool write_manifest(const std::string &manifest_path, const std::string &library_path,
                    const std::string &entry_symbol = "vexlo_library_init",
                    const std::string &compatibility_minimum = "4.2");

// This machine's [libraries] tag: "linux.x86_64", "linux.arm64", ...
std::string host_library_tag();

} // namespace vexlo_host
