// A module object of the simulator's taken through the calls that every
// test needs before the one it is about, in one call each: connected
// (opened on port 0 and configured, as the program connects) and activated
// (the target selected and measuring, as the program starts). Each gives
// the first call that failed, and its result, as the assertion's message.
#pragma once

#include "LoadedSimulator.h"

#include <gtest/gtest.h>

// Open(0) and Configure(10000) on a module object.
::testing::AssertionResult ConnectModule(IModule* module);
// SelectTarget(kTarget) and Activate() on a connected one.
::testing::AssertionResult ActivateModule(IModule* module);

// A new module object of the simulator's, connected.
::testing::AssertionResult MakeConnectedModule(const LoadedSimulator& simulator,
                                               InterfaceHolder<IModule>& module);
// A new module object of the simulator's, connected and activated.
::testing::AssertionResult MakeActivatedModule(const LoadedSimulator& simulator,
                                               InterfaceHolder<IModule>& module);
