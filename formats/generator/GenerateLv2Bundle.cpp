// generate-lv2-bundle MODULE OUT_DIR BINARY_NAME VERSION [UI_BINARY]: writes
// manifest.ttl, project.ttl, one <slug>.ttl per plug-in and presets.ttl into
// OUT_DIR, and with a UI_BINARY other than "-" ui.ttl, the editor every
// plug-in names. The
// module is loaded through its exports only, and every port comes from the
// same PortLayout the wrappers use at run time, so a description cannot
// disagree with its table. The comments are the texts fxhost help shows; a
// plug-in or parameter without one is refused. VERSION is the project's
// MAJOR.MINOR.PATCH: the plug-ins carry MINOR and PATCH as their LV2 minor
// and micro version (the root CMakeLists.txt says when which one moves).
#include "common/PlugInCatalog.h"
#include "common/PortLayout.h"
#include "tools/texts/EffectTexts.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace formats;

// Every file but ui.ttl opens with these lines, since a Turtle prefix has to be declared in the
// file that uses it. The ui: prefix is not among them, so writers that need it add it themselves.
const char* const kPrefixes = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                              "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

// Shortest fixed-point text that reads back as the same float (a decimal,
// as the lv2 schemas type the ranges).
std::string Number(float value) {
    // Room for the longest float: a sign, 39 digits, the point, 12 places and the closing null
    // make 54 characters.
    char text[64];
    // Starting at one place keeps a point in every number, so 20 becomes 20.0, which Turtle reads
    // as a decimal and not an integer. 0.25 first gives 0.2, which reads back as another float,
    // then 0.25, which ends the loop.
    for (int places = 1; places <= 12; ++places) {
        std::snprintf(text, sizeof text, "%.*f", places, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

// A Turtle string in double quotes, with a backslash put before each quote and backslash. Line
// breaks are copied as they stand and this form of string does not allow them, so the texts passed
// in have to be single lines.
std::string Quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

// Null means no unit, and WritePlugIn then leaves the units:unit line out. Without a default label
// the compiler can warn when a new PortUnit has no case here.
const char* UnitUri(PortUnit unit) {
    switch (unit) {
    case PortUnit::Milliseconds: return "units:ms";
    case PortUnit::Percent: return "units:pc";
    case PortUnit::Decibels: return "units:db";
    case PortUnit::Hertz: return "units:hz";
    case PortUnit::None: break;
    }
    return nullptr;
}

// The slug is also the plug-in's file name, so "ui", "project", "presets" and "manifest" cannot
// serve as slugs: their files would collide with the bundle's own.
std::string Uri(const PlugInRow& row) { return std::string("<") + kUriBase + row.slug + ">"; }
// The manifest, ui.ttl and each plug-in's ui:ui line have to name the same URI, so all take it
// from here.
std::string UiUri() { return std::string("<") + kUriBase + "ui>"; }

// A separate list because the editor's description needs opts:, param: and urid:, which the other
// files do not use.
constexpr const char* kUiPrefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                                    "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
                                    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                                    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// The editor: embedded in the host's window (ui:parent), driven by the host's
// idle calls, sized through ui:resize, scaled by ui:scaleFactor.
void WriteUi(std::ostream& out) {
    // As a required feature, ui:parent keeps hosts that cannot supply a parent window from opening
    // the editor. The optional ones may be absent at run time.
    out << kUiPrefixes << UiUri()
        << "\n    a ui:X11UI ;\n    rdfs:comment \"The generic editor of the Corvandelworks effects\" ;\n"
           "    lv2:requiredFeature ui:parent ;\n"
           "    lv2:optionalFeature ui:resize , ui:touch , ui:idleInterface , opts:options , urid:map ;\n"
           "    lv2:extensionData ui:idleInterface ;\n"
           "    opts:supportedOption ui:scaleFactor , param:sampleRate .\n";
}
// The bare base, without a slug, so it differs from each plug-in's URI as long as no slug is
// empty.
std::string ProjectUri() { return std::string("<") + kUriBase + ">"; }

constexpr const char* kLicense = "<http://opensource.org/licenses/isc>";

// LV2 has only a minor and a micro number, so the major one is checked in ParseVersion and then
// dropped.
struct Version {
    int minor = 0;
    int micro = 0;
};

// MAJOR.MINOR.PATCH, each a number.
bool ParseVersion(const std::string& text, Version* version) {
    int major = 0;
    // Catches anything after the third number: "1.2.3" converts three items and passes, "1.2.3b"
    // converts four and "1.2" two, and both are refused.
    char end = 0;
    // %d also accepts a minus sign, hence the tests against 0. On a refusal *version may already
    // be partly filled, so callers must not use it then.
    return std::sscanf(text.c_str(), "%d.%d.%d%c", &major, &version->minor, &version->micro,
                       &end) == 3 &&
           major >= 0 && version->minor >= 0 && version->micro >= 0;
}

// The port group of one side: its class and its channels' roles in the class's order.
struct Group {
    // The class name is written without quotes, as a prefixed Turtle name. The roles are indexed
    // by channel, so there must be one for each channel of the side.
    const char* type;
    std::vector<const char*> roles;
};

// For other counts it returns false and leaves *group as it was. A table row with a new channel
// count needs a case here before WritePlugIn accepts it.
bool GroupOf(int32_t channels, Group* group) {
    switch (channels) {
    case 1: *group = {"pg:MonoGroup", {"pg:center"}}; return true;
    case 2: *group = {"pg:StereoGroup", {"pg:left", "pg:right"}}; return true;
    // Leveler Multi gives every channel the same gain, so the 5.1 order is only a name.
    case 6:
        *group = {"pg:FivePointOneGroup",
                  {"pg:left", "pg:center", "pg:right", "pg:rearLeft", "pg:rearRight",
                   "pg:lowFrequencyEffects"}};
        return true;
    default: return false;
    }
}

// The channel counts from 0 and the text from 1: channel 0 of 6 inputs gives "input channel 1 of
// 6". With two channels it indexes kStereo, so it must be 0 or 1.
std::string AudioComment(bool input, int32_t channel, int32_t channels) {
    static const char* const kStereo[] = {"left", "right"};
    const std::string side = input ? "input" : "output";
    if (channels == 1)
        return "the mono " + side;
    if (channels == 2)
        return std::string("the ") + kStereo[channel] + " " + side;
    return side + " channel " + std::to_string(channel + 1) + " of " + std::to_string(channels);
}

// A node without a URI of its own, written in place as the object of doap:maintainer.
std::string Maintainer() { return std::string("[ foaf:name ") + Quoted(kMaker) + " ]"; }

// The maker: hosts read the maintainer of a plug-in or, as here, of its
// project (doap:maintainer belongs to a doap:Project, which an lv2:Plugin is not).
void WriteProject(std::ostream& out) {
    out << kPrefixes << ProjectUri() << "\n    a doap:Project ;\n    doap:name " << Quoted(kMaker)
        << " ;\n    doap:shortdesc \"The Corvandelworks effects as LV2 plug-ins\" ;\n    doap:license "
        << kLicense << " ;\n    doap:maintainer " << Maintainer() << " .\n";
}

// False with *error set when a plug-in, a parameter or a channel count has no
// description: the texts come from one table, and a gap there is a gap here.
bool WritePlugIn(std::ostream& out, const PlugInRow& row, const PortLayout& layout,
                 const Version& version, bool withUi, std::string* error) {
    // The output is of use only when this returns true: a parameter without a text is found after
    // the ports before it have been written. The caller therefore passes a string stream and
    // writes the file only on success.
    const EffectHelp* help = FindEffectHelp(row.effect);
    Group inGroup, outGroup;
    if (help == nullptr || help->summary == nullptr) {
        *error = std::string("no text for the effect ") + row.effect;
        return false;
    }
    // The audio lambda below indexes the roles by port position, so the layout may not hold more
    // inputs or outputs than the row's channel counts.
    if (!GroupOf(row.inChannels, &inGroup) || !GroupOf(row.outChannels, &outGroup)) {
        *error = std::string(row.slug) + ": no port group for its channel counts";
        return false;
    }
    // Kept without angle brackets so that #in and #out can be appended before the closing one.
    const std::string uri = std::string(kUriBase) + row.slug;
    out << kPrefixes;
    if (withUi)
        out << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n";
    // One Turtle statement starts here and runs through all the ports to the lone point after the
    // control loop. Until then each property ends in a semicolon and ports are parted by commas.
    out << Uri(row) << "\n    a lv2:Plugin , lv2:" << row.lv2Class << " ;\n"
        << "    doap:name " << Quoted(row.name) << " ;\n"
        << "    doap:license " << kLicense << " ;\n"
        << "    lv2:project " << ProjectUri() << " ;\n"
        << "    lv2:minorVersion " << version.minor << " ;\n    lv2:microVersion " << version.micro
        << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        << "    rdfs:comment " << Quoted(help->summary) << " ;\n"
        << (withUi ? "    ui:ui " + UiUri() + " ;\n" : std::string()) << "    pg:mainInput <" << uri
        << "#in> ;\n"
        << "    pg:mainOutput <" << uri << "#out> ;\n"
        << "    lv2:port ";
    // One count runs through inputs, outputs and controls. With two inputs and two outputs the
    // inputs get 0 and 1, the outputs 2 and 3, and the first control 4. Hosts connect ports by
    // this number, so the order has to match the wrappers'.
    int32_t index = 0;
    auto audio = [&](const AudioPort& p, bool input, int32_t channel, int32_t channels,
                     const Group& group) {
        // Port 0 opens the list and so takes no comma before it.
        out << (index ? " , " : "")
            << "[\n        a lv2:AudioPort , lv2:" << (input ? "Input" : "Output")
            << "Port ;\n        lv2:index " << index << " ;\n        lv2:symbol "
            << Quoted(p.symbol) << " ;\n        lv2:name " << Quoted(p.name)
            << " ;\n        rdfs:comment " << Quoted(AudioComment(input, channel, channels))
            << " ;\n        pg:group <" << uri << (input ? "#in" : "#out")
            << "> ;\n        lv2:designation " << group.roles[static_cast<size_t>(channel)]
            << " ;\n    ]";
        ++index;
    };
    for (size_t c = 0; c < layout.inputs.size(); ++c)
        audio(layout.inputs[c], true, static_cast<int32_t>(c), row.inChannels, inGroup);
    for (size_t c = 0; c < layout.outputs.size(); ++c)
        audio(layout.outputs[c], false, static_cast<int32_t>(c), row.outChannels, outGroup);
    for (const ControlPort& c : layout.controls) {
        // The help is looked up by the effect's short id, while hosts and presets know the port by
        // its symbol.
        const char* text = FindParameterHelp(row.effect, c.shortId);
        if (text == nullptr) {
            *error = std::string("no text for ") + row.effect + " " + c.shortId;
            return false;
        }
        // The comma is unconditional because audio ports come first: GroupOf has refused a side
        // with no channels.
        out << " , [\n        a lv2:ControlPort , lv2:InputPort ;\n        lv2:index " << index
            << " ;\n        lv2:symbol " << Quoted(c.symbol) << " ;\n        lv2:name "
            << Quoted(c.name) << " ;\n        rdfs:comment " << Quoted(text)
            << " ;\n        lv2:default " << Number(c.defaultValue) << " ;\n        lv2:minimum "
            << Number(c.minimum) << " ;\n        lv2:maximum " << Number(c.maximum) << " ;\n";
        if (const char* unit = UnitUri(c.unit))
            out << "        units:unit " << unit << " ;\n";
        if (c.toggled)
            out << "        lv2:portProperty lv2:toggled ;\n";
        // A choice's value is its position in the list, so three choices give the scale points
        // 0.0, 1.0 and 2.0. Reordering the choices changes what saved values select.
        if (!c.choices.empty()) {
            out << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n        lv2:scalePoint ";
            for (size_t i = 0; i < c.choices.size(); ++i)
                out << (i ? " , " : "") << "[ rdfs:label " << Quoted(c.choices[i].label)
                    << " ; rdf:value " << Number(static_cast<float>(i)) << " ]";
            out << " ;\n";
        }
        out << "    ]";
        ++index;
    }
    out << " .\n";
    // Describes a group that the audio ports refer to through pg:group, so the fragment must be
    // the same text as there. The symbol skips the #, which a symbol may not contain: "#in"
    // becomes "in".
    auto group = [&](const char* fragment, const char* kind, const char* label, const Group& g) {
        out << "\n<" << uri << fragment << ">\n    a " << g.type << " , pg:" << kind
            << " ;\n    lv2:symbol " << Quoted(fragment + 1) << " ;\n    rdfs:label "
            << Quoted(label) << " .\n";
    };
    group("#in", "InputGroup", "Input", inGroup);
    group("#out", "OutputGroup", "Output", outGroup);
    return true;
}

// False when a preset names a port the plug-in lacks or a value outside its range.
bool WritePresets(std::ostream& out, const PlugInRow& row, const PortLayout& layout,
                  std::ostream& manifest, std::string* error) {
    // PresetsOf sets the count; at 0 the loop writes nothing and the result is still true.
    int32_t count = 0;
    const PresetRow* presets = PresetsOf(row.effect, &count);
    for (int32_t p = 0; p < count; ++p) {
        const PresetRow& preset = presets[p];
        // A preset that needs two inputs is left out of a mono form, from the manifest as well as
        // from presets.ttl.
        if (row.inChannels < preset.minInputs)
            continue;
        // The preset shares the plug-in's fragments with its port groups, so its slug must be
        // unique within the plug-in and neither "in" nor "out".
        const std::string uri = std::string("<") + kUriBase + row.slug + "#" + preset.slug + ">";
        // This entry goes out before the values are checked. That does no harm, because main ends
        // on an error without writing the manifest.
        manifest << uri << "\n    a pset:Preset ;\n    lv2:appliesTo " << Uri(row)
                 << " ;\n    rdfs:seeAlso <presets.ttl> .\n\n";
        out << uri << "\n    a pset:Preset ;\n    lv2:appliesTo " << Uri(row)
            << " ;\n    rdfs:label " << Quoted(preset.label) << " ;\n    lv2:port ";
        bool first = true;
        for (const PresetValue& v : preset.values) {
            // A null symbol ends the list early.
            if (v.symbol == nullptr)
                break;
            const ControlPort* port = nullptr;
            for (const ControlPort& c : layout.controls)
                if (c.symbol == v.symbol)
                    port = &c;
            if (port == nullptr && std::find(layout.omitted.begin(), layout.omitted.end(),
                                             v.symbol) != layout.omitted.end())
                continue;   // a parameter this form leaves out
            // The bounds themselves are allowed, and writing the test as a negated range also
            // refuses NaN. The null test has to come first, since the range is read through port.
            if (port == nullptr || !(v.value >= port->minimum && v.value <= port->maximum)) {
                *error = std::string(row.slug) + " preset " + preset.slug + ": " + v.symbol +
                         (port == nullptr ? " is not a port" : " is outside the port's range");
                return false;
            }
            out << (first ? "" : " , ") << "[ lv2:symbol " << Quoted(v.symbol) << " ; pset:value "
                << Number(v.value) << " ]";
            // Cleared only once a value has been written. The loop's position would not do, as an
            // omitted parameter at the front would leave a leading comma.
            first = false;
        }
        out << " .\n\n";
    }
    return true;
}

// Replaces an existing file. The directory must already exist: nothing here creates OUT_DIR, and a
// failed open gives false.
bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

}   // namespace

// Exits with 2 for wrong arguments, 1 for any later failure and 0 on success. Plug-in files are
// written as the loop goes and the manifest after it, so a run that fails in the loop can leave
// some plug-in files but writes no manifest.
int main(int argc, char** argv) {
    Version version;
    if ((argc != 5 && argc != 6) || !ParseVersion(argv[4], &version)) {
        std::cerr
            << "usage: generate-lv2-bundle MODULE OUT_DIR BINARY_NAME MAJOR.MINOR.PATCH [UI_BINARY]\n";
        return 2;
    }
    // RTLD_NOW makes an unresolved symbol fail here, where dlerror can name it, and not in a later
    // call. A MODULE without a slash is searched for on the library path, so a file in the current
    // directory needs "./". The module stays loaded to the end because the function pointers below
    // lead into it.
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::cerr << "generate-lv2-bundle: " << dlerror() << "\n";
        return 1;
    }
    auto count = reinterpret_cast<VcGetNumberOfPlugInsFn>(dlsym(module, "VcGetNumberOfPlugIns"));
    auto nameOf =
        reinterpret_cast<VcGetPlugInNameFromDllFn>(dlsym(module, "VcGetPlugInNameFromDll"));
    auto getCreator =
        reinterpret_cast<VcGetCreatorOfPlugInFn>(dlsym(module, "VcGetCreatorOfPlugIn"));
    if (count == nullptr || nameOf == nullptr || getCreator == nullptr) {
        std::cerr << "generate-lv2-bundle: " << argv[1] << " lacks the module's exports\n";
        return 1;
    }
    std::vector<std::string> effects;
    for (int32_t i = 0; i < count(); ++i) {
        char name[64] = {};
        int32_t kind = 0;
        // A result of 0 means no name for this index, which is then skipped. The kind is asked for
        // but not used.
        if (nameOf(static_cast<uint32_t>(i), name, sizeof name, &kind) != 0)
            effects.push_back(name);
    }

    const std::string dir = argv[2];
    // Each plug-in adds to both texts, so they are gathered in memory and written once after the
    // loop.
    std::ostringstream manifest;
    std::ostringstream presets;
    const bool withUi = argc == 6 && std::string(argv[5]) != "-";
    manifest << kPrefixes;
    presets << kPrefixes;
    if (withUi) {
        std::ostringstream ui;
        WriteUi(ui);
        if (!WriteFile(dir + "/ui.ttl", ui.str())) {
            std::cerr << "generate-lv2-bundle: cannot write into " << dir << "\n";
            return 1;
        }
        // Turtle allows a prefix declaration between statements, so this one can follow those
        // already in the manifest.
        manifest << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
                 << UiUri() << "\n    a ui:X11UI ;\n    ui:binary <" << argv[5]
                 << "> ;\n    rdfs:seeAlso <ui.ttl> .\n\n";
    }
    // Empty means that all has gone well so far. The loop stops at the first message, so each turn
    // starts with it empty.
    std::string error;
    for (int32_t i = 0; i < PlugInCount(); ++i) {
        const PlugInRow& row = PlugInRows()[i];
        // Checked before DescribePlugIn so that a row the module does not offer gets a message of
        // its own.
        bool listed = false;
        for (const std::string& e : effects)
            listed = listed || e == row.effect;
        PortLayout layout;
        if (!listed)
            error = std::string("the module does not list '") + row.effect + "'";
        else if (DescribePlugIn(row, getCreator, &layout, &error)) {
            std::ostringstream plugIn;
            // WriteFile runs only if WritePlugIn succeeded; if that failed, its own message stays
            // in place.
            if (WritePlugIn(plugIn, row, layout, version, withUi, &error) &&
                !WriteFile(dir + "/" + row.slug + ".ttl", plugIn.str()))
                error = "cannot write " + dir + "/" + row.slug + ".ttl";
            // The binary and file names are relative references, which hosts resolve against the
            // manifest's place, so BINARY_NAME is given relative to the bundle.
            manifest << Uri(row) << "\n    a lv2:Plugin ;\n    lv2:binary <" << argv[3]
                     << "> ;\n    rdfs:seeAlso <" << row.slug << ".ttl> , <project.ttl> .\n\n";
            // Skipped after a failure so that the first message is kept. The result can be ignored
            // because a refusal also fills error.
            if (error.empty())
                WritePresets(presets, row, layout, manifest, &error);
        }
        if (!error.empty()) {
            std::cerr << "generate-lv2-bundle: " << error << "\n";
            return 1;
        }
    }
    std::ostringstream project;
    WriteProject(project);
    // The first file that cannot be written ends the chain, and those after it are not attempted.
    if (!WriteFile(dir + "/project.ttl", project.str()) ||
        !WriteFile(dir + "/manifest.ttl", manifest.str()) ||
        !WriteFile(dir + "/presets.ttl", presets.str())) {
        std::cerr << "generate-lv2-bundle: cannot write into " << dir << "\n";
        return 1;
    }
    return 0;
}
