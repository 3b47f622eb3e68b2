#include "tools/host/engine/ChoiceWords.h"

#include "common/PlugInCatalog.h"

namespace {

constexpr int32_t kTextSize = 40;   // the interface's row text size

}   // namespace

void AddChoiceWords(const std::string& effect, OpcodesInterface* set,
                    std::vector<ParameterDescription>* parameters) {
    if (set == nullptr || set->setValue == nullptr || set->valueText == nullptr)
        return;
    for (ParameterDescription& p : *parameters) {
        const formats::EnumerationRow* e =
            formats::EnumerationOf(effect.c_str(), p.shortId.c_str());
        if (e == nullptr)
            continue;
        const float kept = set->getValue(set, p.index);
        p.words.clear();
        for (int32_t i = 0; i < e->count; ++i) {
            char text[kTextSize + 1] = {};
            set->setValue(set, p.index, e->stored[i]);
            set->valueText(set, p.index, text, kTextSize);
            text[kTextSize] = '\0';
            p.words.emplace_back(hostkit::LowerCase(TrimSpaces(text)), e->stored[i]);
        }
        set->setValue(set, p.index, kept);
    }
}
