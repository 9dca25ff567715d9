// The run-wide state shared by the driver, the list interpreter and the seen-names store.
#include "run/run_state.h"

namespace {
run_state state{};
}

run_state& current_run()
{
    return state;
}

void reset_run_state()
{
    state = run_state{};
}
