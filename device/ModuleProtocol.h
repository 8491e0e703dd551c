// The arguments DuvantelExample passes to the component: one place for the
// numbers of its call sequence, so that the program, DuvantelCheck (which
// makes "the program's calls") and the benchmark's floor make the same ones.
#pragma once

#include <windows.h>

namespace ModuleProtocol
{
// Connect: IModule::Open, then IModule::Configure.
inline constexpr LONG kOpenPort = 0;
inline constexpr LONG kConfigureSetting = 10000;

// Start: the kind of IModule::Scan whose first byte names the target.
inline constexpr LONG kScanKind = 2;

// Start: the IModule::GetConfigValue numbers of the channels' limits, in
// the order the program reads them (Tobj1's descending, then Tamb's
// ascending).
inline constexpr LONG kTobj1LowerLimit = 2;
inline constexpr LONG kTobj1UpperLimit = 1;
inline constexpr LONG kTambLowerLimit = 20;
inline constexpr LONG kTambUpperLimit = 21;

// A tick: the IModule::ReadRaw registers, Tobj1 read first.
inline constexpr LONG kTobj1Register = 7;
inline constexpr LONG kTambRegister = 6;

// Polling: the timer that makes a tick, and its period; every call and
// every tick slower than the period changes what the program does.
inline constexpr UINT_PTR kPollTimerId = 1;
inline constexpr UINT kPollPeriodMs = 500;

// Disconnect: IModule::Halt, then IModule::Close.
inline constexpr LONG kHaltMode = 0;
inline constexpr LONG kCloseHow = -1;
}  // namespace ModuleProtocol
