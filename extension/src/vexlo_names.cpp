#include "extension/src/vexlo_names.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/VxHash.h"
#include "monitor/VxErrorMessageTranslator.h"
#include "soundengine/VxMonitorApi.h"

using namespace godot;

namespace {

// A game names a few hundred things; the table stops growing well past that.
constexpr size_t kMaxNames = 4096;

std::mutex s_lock;  // the game thread writes, the monitor thread reads
std::unordered_map<uint32_t, std::string> s_names;

// Renders the "Name: $w" tag the monitor adds after a message when the ID's name is known; every
// other tag is left to the chain behind it.
class NameTranslator : public VxErrorMessageTranslator {
public:
    void Term() override {}

protected:
    bool GetInfo(TagInformation *io_tags, VxUInt32 count, VxUInt32 &io_resolved) override {
        static const char kName[] = "Name: ";
        const size_t name_length = sizeof(kName) - 1;
        bool all = true;
        for (VxUInt32 i = 0; i < count; ++i) {
            TagInformation &tag = io_tags[i];
            if (tag.bResolved) continue;
            // The tag character follows its '$'; the plain text before the '$' ends with "Name: ".
            const bool named_tag = tag.pTag && *tag.pTag == 'w' && tag.uArgSize >= 4 && tag.pLiteralStart &&
                                   static_cast<size_t>(tag.pTag - 1 - tag.pLiteralStart) >= name_length &&
                                   std::memcmp(tag.pTag - 1 - name_length, kName, name_length) == 0;
            char name[MAX_TAG_TEXT - 20];
            const uint32_t id = TagArgU32(tag);
            if (!named_tag || !vexlo_name_of(id, name, sizeof name)) {
                all = false;
                continue;
            }
            const std::string text = std::string(name) + " (ID " + std::to_string(id) + ")";
            CharPrintResult(tag.szTagText, MAX_TAG_TEXT, tag.uTextLen, text.c_str());
            tag.bResolved = true;
            ++io_resolved;
        }
        return all;
    }
};

NameTranslator s_translator;

} // namespace

CharString vexlo_named(const String &name) {
    CharString utf8 = name.utf8();
    const char *text = utf8.get_data();
    if (text && *text) {
        std::lock_guard<std::mutex> lock(s_lock);
        if (s_names.size() < kMaxNames) s_names.emplace(VX::SoundEngine::GetIDFromString(text), text);
    }
    return utf8;
}

bool vexlo_name_of(uint32_t id, char *out, size_t size) {
    std::lock_guard<std::mutex> lock(s_lock);
    const auto it = s_names.find(id);
    if (it == s_names.end() || size == 0) return false;
    std::strncpy(out, it->second.c_str(), size - 1);
    out[size - 1] = '\0';
    return true;
}

void vexlo_names_attach() { VX::Monitor::AddTranslator(&s_translator, true); }

void vexlo_names_forget() {
    std::lock_guard<std::mutex> lock(s_lock);
    s_names.clear();
}
