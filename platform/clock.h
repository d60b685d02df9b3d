// Inside the stand-in: what the message queue tells the clock.
#pragma once

namespace kv {

// The queue was found empty: a driven clock moves on by its idle step.
void clockIdle();

}  // namespace kv
