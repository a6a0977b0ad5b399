#pragma once
// Counts calls of a callback object an operation takes by value, and tells whether the operation has
// destroyed every copy it was given.
#include <memory>

#include "korvel/commands/command_target.h"

namespace korvel::test {

struct CallbackProbe {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    CommandTarget::UserCallback make() {
        auto counter = calls;
        return [counter](void*, const void*) { ++*counter; };
    }
    bool destroyed() const { return calls.use_count() == 1; }
};

} // namespace korvel::test
