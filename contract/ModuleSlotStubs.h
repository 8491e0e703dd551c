// Bodies for the reserved slots of the module interfaces, for code that
// implements them: the device simulator and the test doubles. An
// implementation derives from these and writes only the named operations.
// The program itself never includes this header.
#pragma once

#include "device/ModuleInterfaces.h"

// Answers E_NOTIMPL from the reserved slots of three COM interfaces, so that a class deriving from
// these structs has bodies for them without writing any. The numbers start at 3, the index after
// the three IUnknown methods in a COM interface. The base interface fixes the order of the slots,
// not the order of the overrides here, and "override" stops the build when a name or signature no
// longer matches the base. None of the structs defines QueryInterface, AddRef or Release, nor
// holds any data, so identity and lifetime stay with the deriving class.
struct IModuleSlotStubs : public IModule
{
    HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    // Number 12 has no stub, so whatever IModule declares in its place is left to the deriving
    // class. The same holds for each later gap in the numbers.
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved21() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved22() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved23() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved24() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved25() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved26() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved27() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved28() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved29() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved30() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved31() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved32() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved33() override { return E_NOTIMPL; }
    // 34 and 36 are left out on either side of this one. If a reserved slot is given a real
    // operation in the interface, its stub must go too, or "override" no longer compiles.
    HRESULT STDMETHODCALLTYPE Reserved35() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved37() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved38() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved39() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved40() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved41() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved42() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved43() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved45() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved46() override { return E_NOTIMPL; }
    // 47 and 48 are both left out before this one.
    HRESULT STDMETHODCALLTYPE Reserved49() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved50() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved51() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved52() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved53() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved55() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved56() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved57() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved58() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved60() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved61() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved62() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved63() override { return E_NOTIMPL; }
    // The last stub, after the gap at 64. The stubs take no parameters, and under the 32-bit
    // stdcall convention the called function removes its arguments from the stack, so a slot's
    // declaration has to agree with what its callers pass.
    HRESULT STDMETHODCALLTYPE Reserved65() override { return E_NOTIMPL; }
};

// Here the stubs run from 3 to 19 without a gap, so 12 is stubbed although it is not for IModule:
// the numbers count within one interface and mean nothing across them. A class that derives from
// several of these structs keeps a separate Reserved3 for each interface, and each interface's
// slot reaches its own body.
struct IModuleIdentitySlotStubs : public IModuleIdentity
{
    HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
};

// The stubs run from 3 to 13 without a gap. E_NOTIMPL is a failure code, so a caller that tests
// with FAILED or SUCCEEDED sees a call to a reserved slot as failed. A deriving class can still
// override a single stub, for example to record that the slot was called.
struct IModuleRuntimeSlotStubs : public IModuleRuntime
{
    HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }
};
