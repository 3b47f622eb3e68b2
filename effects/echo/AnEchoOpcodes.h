// AnEchoOpcodes: the eight parameters of the Echo. Stored in the order Link,
// Delay 1, Delay 2, Feedback 1, Feedback 2, Balance, Vol Left, Vol Right.
#pragma once

#include "framework/KParameterSet.h"

#include <cstdint>

class AnEchoOpcodes : public KParameterSet<AnEchoOpcodes, 8> {
public:
    // Parameter indices.
    static constexpr int32_t kDelay1 = 0;
    static constexpr int32_t kFeedback1 = 1;
    static constexpr int32_t kLink = 2;
    static constexpr int32_t kDelay2 = 3;
    static constexpr int32_t kFeedback2 = 4;
    static constexpr int32_t kBalance = 5;
    static constexpr int32_t kVolLeft = 6;
    static constexpr int32_t kVolRight = 7;
    static constexpr int32_t kCount = 8;

    // Link is on at this value and above.
    static constexpr float kLinkOn = 0.5f;

    AnEchoOpcodes();
    AnEchoOpcodes(const AnEchoOpcodes& source) = default;

    // Link: " OFF" or "LINKED"; Balance: its percentage, or "LINKED" while linked.
    void GetValueText(int32_t index, char* buffer, int32_t size) override;
};
