// generate-lv2-bundle MODULE OUT_DIR BINARY_NAME: writes manifest.ttl, one
// <slug>.ttl per plug-in and presets.ttl into OUT_DIR. The module is loaded
// through its exports only, and every port comes from the same PortLayout the
// wrappers use at run time, so a description cannot disagree with its table.
#include "common/PlugInCatalog.h"
#include "common/PortLayout.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace formats;

// Turtle prefixes hold only within the document that declares them, so this text goes at the head
// of the manifest, of presets.ttl and of each plug-in's file. A new vocabulary used in any of them
// needs its prefix here.
const char* const kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

// Shortest fixed-point text that reads back as the same float (a decimal,
// as the lv2 schemas type the ranges).
std::string Number(float value) {
    char text[64];
    // Starts at one place, so whole values keep a decimal point: 100 gives "100.0". 0.25 first
    // prints with one digit, reads back as another float, and settles at "0.25". With no match by
    // 12 places, the 12-place text stands. The buffer holds the largest float at 12 places: sign,
    // 39 digits, point and 12 decimals.
    for (int places = 1; places <= 12; ++places) {
        std::snprintf(text, sizeof text, "%.*f", places, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

// Escapes the quote and the backslash, the two characters that would end or alter a Turtle string;
// other characters pass unchanged. For example, 5" becomes "5\"" with the outer quotes added.
std::string Quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

// Null for PortUnit::None, which the caller takes as leaving out the units:unit line altogether.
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

// The one spelling of a plug-in's identity: the manifest, its own file and the presets'
// lv2:appliesTo must give the same URI, or a host cannot link them.
std::string Uri(const PlugInRow& row) { return std::string("<") + kUriBase + row.slug + ">"; }

void WritePlugIn(std::ostream& out, const PlugInRow& row, const PortLayout& layout) {
    out << kPrefixes;
    out << Uri(row) << "\n    a lv2:Plugin , lv2:" << row.lv2Class << " ;\n"
        << "    doap:name " << Quoted(row.name) << " ;\n"
        << "    lv2:minorVersion 0 ;\n    lv2:microVersion 1 ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        << "    rdfs:comment " << Quoted(std::string("The module's ") + row.effect + " engine, " +
                                         std::to_string(row.inChannels) + " in, " +
                                         std::to_string(row.outChannels) + " out.")
        << " ;\n    lv2:port ";
    // One running number over inputs, outputs and controls, in the order
    // WrappedEngine::ConnectPort counts them. With 2 inputs and 2 outputs the first control gets
    // 4, the same as layout.FirstControl(). Reordering the loops below would connect hosts to the
    // wrong ports.
    int32_t index = 0;
    auto audio = [&](const AudioPort& p, bool input) {
        out << (index ? " , " : "") << "[\n        a lv2:AudioPort , lv2:" << (input ? "Input" : "Output")
            << "Port ;\n        lv2:index " << index << " ;\n        lv2:symbol " << Quoted(p.symbol)
            << " ;\n        lv2:name " << Quoted(p.name) << " ;\n    ]";
        ++index;
    };
    for (const AudioPort& p : layout.inputs)
        audio(p, true);
    for (const AudioPort& p : layout.outputs)
        audio(p, false);
    for (const ControlPort& c : layout.controls) {
        // The leading comma is unconditional, unlike in the audio lambda: it relies on at least
        // one audio port having been written before the controls.
        out << " , [\n        a lv2:ControlPort , lv2:InputPort ;\n        lv2:index " << index
            << " ;\n        lv2:symbol " << Quoted(c.symbol) << " ;\n        lv2:name " << Quoted(c.name)
            << " ;\n        lv2:default " << Number(c.defaultValue) << " ;\n        lv2:minimum "
            << Number(c.minimum) << " ;\n        lv2:maximum " << Number(c.maximum) << " ;\n";
        if (const char* unit = UnitUri(c.unit))
            out << "        units:unit " << unit << " ;\n";
        if (c.toggled)
            out << "        lv2:portProperty lv2:toggled ;\n";
        // An enumeration's port value is the position in choices, not Choice::stored. Three
        // choices therefore give scale points 0.0, 1.0 and 2.0, each with the module's own text as
        // label.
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
}

// False when a preset names a port the plug-in lacks or a value outside its range.
bool WritePresets(std::ostream& out, const PlugInRow& row, const PortLayout& layout,
                  std::ostream& manifest, std::string* error) {
    // A count of 0 writes nothing and succeeds, so an effect may have no presets.
    int32_t count = 0;
    const PresetRow* presets = PresetsOf(row.effect, &count);
    for (int32_t p = 0; p < count; ++p) {
        const PresetRow& preset = presets[p];
        // The preset is a fragment of its plug-in's URI, so two plug-ins can use the same preset
        // slug without clashing.
        const std::string uri = std::string("<") + kUriBase + row.slug + "#" + preset.slug + ">";
        // Goes out before the values are checked. A later failure leaves partial text in both
        // streams, which is harmless because main then stops before writing either to disk.
        manifest << uri << "\n    a pset:Preset ;\n    lv2:appliesTo " << Uri(row)
                 << " ;\n    rdfs:seeAlso <presets.ttl> .\n\n";
        out << uri << "\n    a pset:Preset ;\n    lv2:appliesTo " << Uri(row) << " ;\n    rdfs:label "
            << Quoted(preset.label) << " ;\n    lv2:port ";
        bool first = true;
        for (const PresetValue& v : preset.values) {
            // A null symbol ends a list shorter than the array.
            if (v.symbol == nullptr)
                break;
            const ControlPort* port = nullptr;
            for (const ControlPort& c : layout.controls)
                if (c.symbol == v.symbol)
                    port = &c;
            // Preset values are in display units like the port's range, so half of a "%" parameter
            // is 50, not 0.5. Both ends are allowed, and the negated test also refuses a NaN,
            // which compares false with everything.
            if (port == nullptr || !(v.value >= port->minimum && v.value <= port->maximum)) {
                *error = std::string(row.slug) + " preset " + preset.slug + ": " + v.symbol +
                         (port == nullptr ? " is not a port" : " is outside the port's range");
                return false;
            }
            out << (first ? "" : " , ") << "[ lv2:symbol " << Quoted(v.symbol) << " ; pset:value "
                << Number(v.value) << " ]";
            first = false;
        }
        out << " .\n\n";
    }
    return true;
}

// Replaces a file left by an earlier run; binary mode keeps line ends as written. A file that
// cannot be opened gives false.
bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: generate-lv2-bundle MODULE OUT_DIR BINARY_NAME\n";
        return 2;
    }
    // RTLD_NOW resolves the module's undefined functions at once, so an unmet dependency is
    // reported here through dlerror rather than at a later call.
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::cerr << "generate-lv2-bundle: " << dlerror() << "\n";
        return 1;
    }
    auto count = reinterpret_cast<VcGetNumberOfPlugInsFn>(dlsym(module, "VcGetNumberOfPlugIns"));
    auto nameOf = reinterpret_cast<VcGetPlugInNameFromDllFn>(dlsym(module, "VcGetPlugInNameFromDll"));
    auto getCreator = reinterpret_cast<VcGetCreatorOfPlugInFn>(dlsym(module, "VcGetCreatorOfPlugIn"));
    if (count == nullptr || nameOf == nullptr || getCreator == nullptr) {
        std::cerr << "generate-lv2-bundle: " << argv[1] << " lacks the module's exports\n";
        return 1;
    }
    std::vector<std::string> effects;
    for (int32_t i = 0; i < count(); ++i) {
        char name[64] = {};
        int32_t kind = 0;
        // A zero answer means no name was given; that index is skipped.
        if (nameOf(static_cast<uint32_t>(i), name, sizeof name, &kind) != 0)
            effects.push_back(name);
    }

    const std::string dir = argv[2];
    std::ostringstream manifest;
    std::ostringstream presets;
    manifest << kPrefixes;
    presets << kPrefixes;
    std::string error;
    // The string error is the loop's only failure signal: every failing step fills it,
    // WritePresets included, and the test at the end of the pass stops the run at the first one.
    for (int32_t i = 0; i < PlugInCount(); ++i) {
        const PlugInRow& row = PlugInRows()[i];
        bool listed = false;
        for (const std::string& e : effects)
            listed = listed || e == row.effect;
        PortLayout layout;
        if (!listed)
            error = std::string("the module does not list '") + row.effect + "'";
        else if (DescribePlugIn(row, getCreator, &layout, &error)) {
            std::ostringstream plugIn;
            WritePlugIn(plugIn, row, layout);
            if (!WriteFile(dir + "/" + row.slug + ".ttl", plugIn.str()))
                error = "cannot write " + dir + "/" + row.slug + ".ttl";
            // The binary's name goes in as given, as a reference relative to the manifest, so the
            // library is expected beside it in the bundle.
            manifest << Uri(row) << "\n    a lv2:Plugin ;\n    lv2:binary <" << argv[3]
                     << "> ;\n    rdfs:seeAlso <" << row.slug << ".ttl> .\n\n";
            WritePresets(presets, row, layout, manifest, &error);
        }
        if (!error.empty()) {
            std::cerr << "generate-lv2-bundle: " << error << "\n";
            return 1;
        }
    }
    // Written last, once every row has succeeded. A run that fails earlier may leave some plug-in
    // files behind, but no new manifest that refers to them.
    if (!WriteFile(dir + "/manifest.ttl", manifest.str()) ||
        !WriteFile(dir + "/presets.ttl", presets.str())) {
        std::cerr << "generate-lv2-bundle: cannot write into " << dir << "\n";
        return 1;
    }
    return 0;
}
