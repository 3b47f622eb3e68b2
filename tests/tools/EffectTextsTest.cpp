// The texts table against the module: every effect and every parameter the
// module reports has its text, and the table names nothing the module lacks.
#include "tools/host/engine/HostKit.h"
#include "tools/texts/EffectTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

bool Written(const char* text) { return text != nullptr && std::strlen(text) > 10; }

TEST(EffectTexts, EveryParameterTheModuleReportsHasAText) {
    auto module = ModuleLoader::Open(FXHOST_MODULE_FILE);
    ASSERT_EQ(module->Rows().size(), 7u);
    for (const PlugInRow& row : module->Rows()) {
        SCOPED_TRACE(row.name);
        const EffectHelp* help = FindEffectHelp(row.name);
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(Written(help->summary));
        EXPECT_TRUE(Written(help->signalFlow));
        OwnedSet set(row.parameterFactory());
        ASSERT_NE(set.Get(), nullptr);
        std::set<std::string> ids;
        for (const ParameterDescription& p : DescribeParameters(set.Get(), 44100)) {
            EXPECT_TRUE(Written(FindParameterHelp(row.name, p.shortId))) << p.shortId;
            ids.insert(p.shortId);
        }
        // No text for a parameter the module does not have (a renamed id).
        EXPECT_EQ(help->parameterCount, static_cast<int>(ids.size()));
        for (int i = 0; i < help->parameterCount; ++i)
            EXPECT_EQ(ids.count(help->parameters[i].id), 1u) << help->parameters[i].id;
    }
}

TEST(EffectTexts, UnknownNamesAndIdsFindNothing) {
    EXPECT_EQ(FindEffectHelp("Flanger"), nullptr);
    EXPECT_EQ(FindEffectHelp(""), nullptr);
    EXPECT_EQ(FindParameterHelp("Flanger", "width"), nullptr);
    EXPECT_EQ(FindParameterHelp("Reverb", "Size"), nullptr);   // a name, not an id
    EXPECT_EQ(FindParameterHelp("Chorus", "dly"), nullptr);    // ids keep their case
    EXPECT_NE(FindParameterHelp("Chorus", "Dly"), nullptr);
    EXPECT_STRNE(FindParameterHelp("Reverb", "width"), FindParameterHelp("AutoPanner", "width"));
}

}   // namespace
