/*
 * Sets up the interface block the host sees, carries requests from an engine to the host, and
 * supplies default answers for the optional virtual slots. The constructor leaves the block
 * unnamed, and SetName then fills in the identity. Requests all pass through RequestHost, which
 * hands the host its own data pointer together with this engine's interface.
 */
#include "framework/KAudioElement.h"

#include "framework/DenormalScope.h"
#include "framework/ProcessorFeatures.h"
#include "host/engine/EngineEntries.h"

#include <cstring>

namespace {
constexpr int32_t kEngineVersion = 4096;
constexpr char kTag[4] = {'k', 'W', 'v', 'C'};
constexpr int32_t kNameCharacters = 39;
}   // namespace

KAudioElement::KAudioElement(HostRequest callback, void* data, int32_t kindWord)
    : iface{}, hostCallback(callback), hostData(data) {
    iface.formatPolicy = 0;
    engine_entries::Fill(iface);
    // This pointer is how FromInterface finds the engine again from the interface the host holds.
    iface.engine = this;
    iface.engine2 = this;
    iface.observer = nullptr;
    iface.parameters = nullptr;
    SetBypassed(0);
    iface.kindWord = kindWord;
    iface.version = 0;
    std::memset(iface.tag, 0, sizeof iface.tag);
    std::memset(iface.name, 0, sizeof iface.name);
    iface.reserved = 0;
}

KAudioElement::~KAudioElement() = default;

void KAudioElement::SetName(const char* name) {
    iface.formatPolicy = 1;
    iface.reserved = 0;
    iface.version = kEngineVersion;
    std::memcpy(iface.tag, kTag, sizeof kTag);
    std::memset(iface.name, 0, sizeof iface.name);
    // A null name leaves the field empty, though version and tag are set all the same. strncpy
    // adds no terminator to a name it cuts at 39 characters, so the end must come from the zeros
    // written above.
    if (name)
        std::strncpy(iface.name, name, kNameCharacters);
}

int32_t KAudioElement::RequestHost(int32_t request, intptr_t value) {
    if (hostCallback == nullptr)
        return 0;
    return hostCallback(hostData, &iface, request, value, 0);
}

bool KAudioElement::IsHostMode2() { return RequestHost(VC_REQUEST_MODE, 0) == VC_HOST_MODE_2; }

int32_t KAudioElement::DeliverTail(const DenormalScope& rendering, float** buffers,
                                   int32_t sampleCount, int32_t channelCount) {
    // The block lives on this stack frame, so its address is good only until the request returns.
    TailBlock tail{buffers, sampleCount, channelCount, &iface, 1};
    int32_t answer = 0;
    {
        // The inner braces limit the host's floating-point mode to the request itself; the
        // rendering mode is back before the caller goes on.
        DenormalScope::HostCall hostMode(rendering);
        answer = RequestHost(VC_REQUEST_TAIL, reinterpret_cast<intptr_t>(&tail));
    }
    ClearUpperHalves();   // the host ran in between, and the next chunk of the tail is rendered here
    return answer;
}

void* KAudioElement::RequestHostInfo() {
    void* info = nullptr;
    // The answer comes through the pointer, not the return value; without a callback info stays
    // null.
    RequestHost(VC_REQUEST_INFO, reinterpret_cast<intptr_t>(&info));
    return info;
}

// Defaults of the optional slots.
intptr_t KAudioElement::DefaultOpcode(int32_t, intptr_t, intptr_t) { return 0; }
int32_t KAudioElement::Reserved4(intptr_t, intptr_t, intptr_t) { return VC_STATUS_RESERVED4; }
int32_t KAudioElement::Reserved5(intptr_t, intptr_t, intptr_t) { return VC_STATUS_RESERVED5; }
void KAudioElement::OnOpcode74(intptr_t) {}
int32_t KAudioElement::OnOpcode79(intptr_t) { return 0; }
intptr_t KAudioElement::OnOpcode33(intptr_t) { return 0; }
void KAudioElement::OnOpcode76() {}
void KAudioElement::MeterDelayChanged(int32_t) {}
// An effect that overrides only GetExtension answers both slots with it.
void* KAudioElement::GetExtension2() { return GetExtension(); }
intptr_t KAudioElement::OnOpcode30(intptr_t) { return 0; }
int32_t KAudioElement::EffectOffChanged(int32_t) { return 0; }
int32_t KAudioElement::MuteChanged(int32_t) { return 0; }
int32_t KAudioElement::OnOpcode36(int32_t*, int32_t*) { return 0; }
int32_t KAudioElement::OnOpcode37(intptr_t) { return 1; }
bool KAudioElement::OnOpcode38() { return false; }
void KAudioElement::OnOpcode73(intptr_t) {}
