// The Duvantel module component, as this program calls it.
//
// The component is an in-process COM server supplied separately. These
// declarations give its binary interface: every interface derives from
// IUnknown, and its slots count from 0 = QueryInterface. Only the named
// operations are called; the reserved slots hold the component's other
// operations, which this program never uses, and are declared only so that
// each named operation sits at its slot. Every operation returns an HRESULT,
// negative on failure; integer arguments are 32 bits.
//
// The caller owns every out-value: it releases interface references, frees
// strings with SysFreeString and clears variants with VariantClear.
#pragma once

#include <windows.h>
#include <oaidl.h>

// {5E3783CC-765B-4393-A6AA-7659099900F1}
inline constexpr CLSID CLSID_Module = {
    0x5E3783CC, 0x765B, 0x4393, {0xA6, 0xAA, 0x76, 0x59, 0x09, 0x99, 0x00, 0xF1}};
// {0DDD04DB-03A5-4185-A5CA-6417AC583785}
inline constexpr IID IID_IModule = {
    0x0DDD04DB, 0x03A5, 0x4185, {0xA5, 0xCA, 0x64, 0x17, 0xAC, 0x58, 0x37, 0x85}};
// {06B9AE93-3E75-40DA-B9D5-881051D03B9B}
inline constexpr IID IID_IModuleIdentity = {
    0x06B9AE93, 0x3E75, 0x40DA, {0xB9, 0xD5, 0x88, 0x10, 0x51, 0xD0, 0x3B, 0x9B}};
// {6FDAAB02-A4D9-4FDC-9AC1-CAE639E8BAD0}
inline constexpr CLSID CLSID_ModuleRuntime = {
    0x6FDAAB02, 0xA4D9, 0x4FDC, {0x9A, 0xC1, 0xCA, 0xE6, 0x39, 0xE8, 0xBA, 0xD0}};
// {3EC4DDE1-3262-4A2E-84DA-0102F90AC079}
inline constexpr IID IID_IModuleRuntime = {
    0x3EC4DDE1, 0x3262, 0x4A2E, {0x84, 0xDA, 0x01, 0x02, 0xF9, 0x0A, 0xC0, 0x79}};

// The module object, created as CLSID_Module for IID_IModule.
struct DECLSPEC_NOVTABLE IModule : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;   // slot 3
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;   // slot 4
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;   // slot 5
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;   // slot 6
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;   // slot 7
    virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;   // slot 8
    virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;   // slot 9
    virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;  // slot 10
    virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;  // slot 11

    // Yields the connected device object, which answers IModuleIdentity.
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IUnknown** ppDevice) = 0;  // slot 12

    virtual HRESULT STDMETHODCALLTYPE Reserved13() = 0;  // slot 13
    virtual HRESULT STDMETHODCALLTYPE Reserved14() = 0;  // slot 14
    virtual HRESULT STDMETHODCALLTYPE Reserved15() = 0;  // slot 15
    virtual HRESULT STDMETHODCALLTYPE Reserved16() = 0;  // slot 16
    virtual HRESULT STDMETHODCALLTYPE Reserved17() = 0;  // slot 17
    virtual HRESULT STDMETHODCALLTYPE Reserved18() = 0;  // slot 18
    virtual HRESULT STDMETHODCALLTYPE Reserved19() = 0;  // slot 19
    virtual HRESULT STDMETHODCALLTYPE Reserved20() = 0;  // slot 20
    virtual HRESULT STDMETHODCALLTYPE Reserved21() = 0;  // slot 21
    virtual HRESULT STDMETHODCALLTYPE Reserved22() = 0;  // slot 22
    virtual HRESULT STDMETHODCALLTYPE Reserved23() = 0;  // slot 23
    virtual HRESULT STDMETHODCALLTYPE Reserved24() = 0;  // slot 24
    virtual HRESULT STDMETHODCALLTYPE Reserved25() = 0;  // slot 25
    virtual HRESULT STDMETHODCALLTYPE Reserved26() = 0;  // slot 26
    virtual HRESULT STDMETHODCALLTYPE Reserved27() = 0;  // slot 27
    virtual HRESULT STDMETHODCALLTYPE Reserved28() = 0;  // slot 28
    virtual HRESULT STDMETHODCALLTYPE Reserved29() = 0;  // slot 29
    virtual HRESULT STDMETHODCALLTYPE Reserved30() = 0;  // slot 30
    virtual HRESULT STDMETHODCALLTYPE Reserved31() = 0;  // slot 31
    virtual HRESULT STDMETHODCALLTYPE Reserved32() = 0;  // slot 32
    virtual HRESULT STDMETHODCALLTYPE Reserved33() = 0;  // slot 33

    // Closes the module. The program passes -1.
    virtual HRESULT STDMETHODCALLTYPE Close(LONG nHow) = 0;  // slot 34

    virtual HRESULT STDMETHODCALLTYPE Reserved35() = 0;  // slot 35

    // Opens the module. The program passes 0.
    virtual HRESULT STDMETHODCALLTYPE Open(LONG nPort) = 0;  // slot 36

    virtual HRESULT STDMETHODCALLTYPE Reserved37() = 0;  // slot 37
    virtual HRESULT STDMETHODCALLTYPE Reserved38() = 0;  // slot 38
    virtual HRESULT STDMETHODCALLTYPE Reserved39() = 0;  // slot 39
    virtual HRESULT STDMETHODCALLTYPE Reserved40() = 0;  // slot 40
    virtual HRESULT STDMETHODCALLTYPE Reserved41() = 0;  // slot 41
    virtual HRESULT STDMETHODCALLTYPE Reserved42() = 0;  // slot 42
    virtual HRESULT STDMETHODCALLTYPE Reserved43() = 0;  // slot 43

    // Configures the opened module. The program passes 10000.
    virtual HRESULT STDMETHODCALLTYPE Configure(LONG nSetting) = 0;  // slot 44

    virtual HRESULT STDMETHODCALLTYPE Reserved45() = 0;  // slot 45
    virtual HRESULT STDMETHODCALLTYPE Reserved46() = 0;  // slot 46

    // Selects the measuring target reported by Scan. Only the low 8 bits
    // of the argument's stack slot are defined.
    virtual HRESULT STDMETHODCALLTYPE SelectTarget(BYTE nTarget) = 0;  // slot 47

    // Reads one raw channel register: 7 = Tobj1, 6 = Tamb. The value counts
    // 0.02 kelvin and is valid only when the call succeeds.
    virtual HRESULT STDMETHODCALLTYPE ReadRaw(LONG nRegister, USHORT* pnValue) = 0;  // slot 48

    virtual HRESULT STDMETHODCALLTYPE Reserved49() = 0;  // slot 49
    virtual HRESULT STDMETHODCALLTYPE Reserved50() = 0;  // slot 50
    virtual HRESULT STDMETHODCALLTYPE Reserved51() = 0;  // slot 51
    virtual HRESULT STDMETHODCALLTYPE Reserved52() = 0;  // slot 52
    virtual HRESULT STDMETHODCALLTYPE Reserved53() = 0;  // slot 53

    // Stops the module's activity. The program passes 0.
    virtual HRESULT STDMETHODCALLTYPE Halt(LONG nMode) = 0;  // slot 54

    virtual HRESULT STDMETHODCALLTYPE Reserved55() = 0;  // slot 55
    virtual HRESULT STDMETHODCALLTYPE Reserved56() = 0;  // slot 56
    virtual HRESULT STDMETHODCALLTYPE Reserved57() = 0;  // slot 57
    virtual HRESULT STDMETHODCALLTYPE Reserved58() = 0;  // slot 58

    // Starts measuring on the selected target.
    virtual HRESULT STDMETHODCALLTYPE Activate() = 0;  // slot 59

    virtual HRESULT STDMETHODCALLTYPE Reserved60() = 0;  // slot 60
    virtual HRESULT STDMETHODCALLTYPE Reserved61() = 0;  // slot 61
    virtual HRESULT STDMETHODCALLTYPE Reserved62() = 0;  // slot 62
    virtual HRESULT STDMETHODCALLTYPE Reserved63() = 0;  // slot 63

    // Reads a configuration value into an empty VARIANT. Values 2 and 1 are
    // the Tobj1 lower and upper limits, 20 and 21 those of Tamb, in degrees
    // Celsius as a single-precision float in the first four data bytes
    // (where VT_R4 keeps it).
    virtual HRESULT STDMETHODCALLTYPE GetConfigValue(LONG nValue, VARIANT* pValue) = 0;  // slot 64

    virtual HRESULT STDMETHODCALLTYPE Reserved65() = 0;  // slot 65

    // Scans for targets. The program passes kind 2 and an empty VARIANT,
    // and expects a VT_BSTR whose first byte names the target for
    // SelectTarget. The byte written to pnFound is not used.
    virtual HRESULT STDMETHODCALLTYPE Scan(BYTE* pnFound, LONG nKind,
                                           VARIANT* pTargets) = 0;  // slot 66
};

// Asked of the device object that IModule::GetDevice yields.
struct DECLSPEC_NOVTABLE IModuleIdentity : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;   // slot 3
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;   // slot 4
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;   // slot 5
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;   // slot 6
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;   // slot 7
    virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;   // slot 8
    virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;   // slot 9
    virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;  // slot 10
    virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;  // slot 11
    virtual HRESULT STDMETHODCALLTYPE Reserved12() = 0;  // slot 12
    virtual HRESULT STDMETHODCALLTYPE Reserved13() = 0;  // slot 13
    virtual HRESULT STDMETHODCALLTYPE Reserved14() = 0;  // slot 14
    virtual HRESULT STDMETHODCALLTYPE Reserved15() = 0;  // slot 15
    virtual HRESULT STDMETHODCALLTYPE Reserved16() = 0;  // slot 16
    virtual HRESULT STDMETHODCALLTYPE Reserved17() = 0;  // slot 17
    virtual HRESULT STDMETHODCALLTYPE Reserved18() = 0;  // slot 18
    virtual HRESULT STDMETHODCALLTYPE Reserved19() = 0;  // slot 19

    // The device's display name. The caller frees it with SysFreeString; it
    // may be left null.
    virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* pbstrName) = 0;  // slot 20
};

// The module runtime object, created as CLSID_ModuleRuntime for
// IID_IModuleRuntime once at exit.
struct DECLSPEC_NOVTABLE IModuleRuntime : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;   // slot 3
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;   // slot 4
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;   // slot 5
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;   // slot 6
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;   // slot 7
    virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;   // slot 8
    virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;   // slot 9
    virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;  // slot 10
    virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;  // slot 11
    virtual HRESULT STDMETHODCALLTYPE Reserved12() = 0;  // slot 12
    virtual HRESULT STDMETHODCALLTYPE Reserved13() = 0;  // slot 13

    // Ends the component's work in this process. Called once, after the last
    // module object is released and before COM is uninitialised.
    virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;  // slot 14
};
