// The component's interfaces as the program's header declares them, called
// on objects that are nothing but a raw table of plain stdcall functions:
// each named operation must reach the function at its slot, with its
// arguments, its out-values and its result passed as the component's
// binary interface has them.
#include "CallLog.h"

#include <device/ModuleInterfaces.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// What the slot functions were called with, in order.
std::vector<std::string> slotCalls;

// An object as the binary interface sees it: a pointer to its table.
struct RawObject
{
    void* const* pTable;
};

// Every slot answers with its own number, a success code, so that the
// caller's result shows which function ran.
HRESULT Answer(int nSlot)
{
    return static_cast<HRESULT>(nSlot);
}

std::string Self(void* pSelf);

template <int nSlot>
HRESULT WINAPI UnnamedSlot(void* pSelf)
{
    slotCalls.push_back(Printf("%d(%s)", nSlot, Self(pSelf).c_str()));
    return Answer(nSlot);
}

template <size_t... nSlots>
std::array<void*, sizeof...(nSlots)> UnnamedTable(std::index_sequence<nSlots...>)
{
    return {reinterpret_cast<void*>(&UnnamedSlot<static_cast<int>(nSlots)>)...};
}

RawObject* objectUnderTest = nullptr;
int deviceSentinel = 0;
wchar_t nameSentinel[] = L"sentinel";

std::string Self(void* pSelf)
{
    return pSelf == objectUnderTest ? "self" : Printf("%p", pSelf);
}

// IUnknown, the same for every interface.
HRESULT WINAPI QueryInterfaceSlot(void* pSelf, const IID* pIid, void** ppv)
{
    slotCalls.push_back(Printf("0(%s, %s, out)", Self(pSelf).c_str(),
                               *pIid == IID_IModuleIdentity ? "IID_IModuleIdentity" : "other"));
    *ppv = pSelf;
    return Answer(0);
}

ULONG WINAPI AddRefSlot(void* pSelf)
{
    slotCalls.push_back(Printf("1(%s)", Self(pSelf).c_str()));
    return 101;
}

ULONG WINAPI ReleaseSlot(void* pSelf)
{
    slotCalls.push_back(Printf("2(%s)", Self(pSelf).c_str()));
    return 102;
}

// IModule's named operations.
HRESULT WINAPI GetDeviceSlot(void* pSelf, IUnknown** ppDevice)
{
    slotCalls.push_back(Printf("12(%s, out)", Self(pSelf).c_str()));
    *ppDevice = reinterpret_cast<IUnknown*>(&deviceSentinel);
    return Answer(12);
}

HRESULT WINAPI CloseSlot(void* pSelf, LONG nHow)
{
    slotCalls.push_back(Printf("34(%s, %ld)", Self(pSelf).c_str(), nHow));
    return Answer(34);
}

HRESULT WINAPI OpenSlot(void* pSelf, LONG nPort)
{
    slotCalls.push_back(Printf("36(%s, %ld)", Self(pSelf).c_str(), nPort));
    return Answer(36);
}

HRESULT WINAPI ConfigureSlot(void* pSelf, LONG nSetting)
{
    slotCalls.push_back(Printf("44(%s, %ld)", Self(pSelf).c_str(), nSetting));
    return Answer(44);
}

// The byte arrives in a 32-bit stack slot whose upper bits are undefined.
HRESULT WINAPI SelectTargetSlot(void* pSelf, DWORD nStackSlot)
{
    slotCalls.push_back(
        Printf("47(%s, 0x%02X)", Self(pSelf).c_str(), static_cast<unsigned>(nStackSlot & 0xFF)));
    return Answer(47);
}

HRESULT WINAPI ReadRawSlot(void* pSelf, LONG nRegister, USHORT* pnValue)
{
    slotCalls.push_back(Printf("48(%s, %ld, out)", Self(pSelf).c_str(), nRegister));
    *pnValue = 0xBEEF;
    return Answer(48);
}

HRESULT WINAPI HaltSlot(void* pSelf, LONG nMode)
{
    slotCalls.push_back(Printf("54(%s, %ld)", Self(pSelf).c_str(), nMode));
    return Answer(54);
}

HRESULT WINAPI ActivateSlot(void* pSelf)
{
    slotCalls.push_back(Printf("59(%s)", Self(pSelf).c_str()));
    return Answer(59);
}

HRESULT WINAPI GetConfigValueSlot(void* pSelf, LONG nValue, VARIANT* pValue)
{
    slotCalls.push_back(Printf("64(%s, %ld, VARIANT of type %u)", Self(pSelf).c_str(), nValue,
                               static_cast<unsigned>(pValue->vt)));
    pValue->vt = VT_R4;
    pValue->fltVal = 12.5f;
    return Answer(64);
}

HRESULT WINAPI ScanSlot(void* pSelf, BYTE* pnFound, LONG nKind, VARIANT* pTargets)
{
    slotCalls.push_back(Printf("66(%s, out, %ld, VARIANT of type %u)", Self(pSelf).c_str(), nKind,
                               static_cast<unsigned>(pTargets->vt)));
    *pnFound = 3;
    pTargets->vt = VT_I4;
    pTargets->lVal = 99;
    return Answer(66);
}

// IModuleIdentity's and IModuleRuntime's.
HRESULT WINAPI GetNameSlot(void* pSelf, BSTR* pbstrName)
{
    slotCalls.push_back(Printf("20(%s, out%s)", Self(pSelf).c_str(),
                               *pbstrName == nullptr ? "" : ", not null on entry"));
    *pbstrName = nameSentinel;
    return Answer(20);
}

HRESULT WINAPI ShutdownSlot(void* pSelf)
{
    slotCalls.push_back(Printf("14(%s)", Self(pSelf).c_str()));
    return Answer(14);
}

template <size_t nSlots>
void PutUnknownSlots(std::array<void*, nSlots>& table)
{
    table[0] = reinterpret_cast<void*>(&QueryInterfaceSlot);
    table[1] = reinterpret_cast<void*>(&AddRefSlot);
    table[2] = reinterpret_cast<void*>(&ReleaseSlot);
}

// The slot a virtual member function is called through, from the
// representation of a pointer to it (the Itanium C++ ABI that GCC uses: the
// table offset plus one); -1 when it is not virtual. Checked before any call,
// so that a misplaced operation fails here instead of calling a function of
// the wrong shape.
template <class Method>
int SlotOf(Method method)
{
    struct
    {
        uintptr_t nPointer;
        ptrdiff_t nAdjustment;
    } representation;
    static_assert(sizeof(method) == sizeof(representation), "unexpected member pointer layout");
    std::memcpy(&representation, &method, sizeof representation);
    if ((representation.nPointer & 1) == 0)
        return -1;
    return static_cast<int>((representation.nPointer - 1) / sizeof(void*));
}

class ModuleSlotTest : public ::testing::Test
{
protected:
    void SetUp() override { slotCalls.clear(); }
    void TearDown() override { objectUnderTest = nullptr; }
};
}  // namespace

TEST_F(ModuleSlotTest, EachModuleOperationSitsAtItsSlot)
{
    using QueryInterfaceMethod = HRESULT (STDMETHODCALLTYPE IUnknown::*)(REFIID, void**);
    ASSERT_EQ(SlotOf(static_cast<QueryInterfaceMethod>(&IUnknown::QueryInterface)), 0);
    ASSERT_EQ(SlotOf(&IModule::AddRef), 1);
    ASSERT_EQ(SlotOf(&IModule::Release), 2);
    ASSERT_EQ(SlotOf(&IModule::GetDevice), 12);
    ASSERT_EQ(SlotOf(&IModule::Close), 34);
    ASSERT_EQ(SlotOf(&IModule::Open), 36);
    ASSERT_EQ(SlotOf(&IModule::Configure), 44);
    ASSERT_EQ(SlotOf(&IModule::SelectTarget), 47);
    ASSERT_EQ(SlotOf(&IModule::ReadRaw), 48);
    ASSERT_EQ(SlotOf(&IModule::Halt), 54);
    ASSERT_EQ(SlotOf(&IModule::Activate), 59);
    ASSERT_EQ(SlotOf(&IModule::GetConfigValue), 64);
    ASSERT_EQ(SlotOf(&IModule::Scan), 66);

    // Slots 0 to 66; every one not named above records only its number.
    std::array<void*, 67> table = UnnamedTable(std::make_index_sequence<67>());
    PutUnknownSlots(table);
    table[12] = reinterpret_cast<void*>(&GetDeviceSlot);
    table[34] = reinterpret_cast<void*>(&CloseSlot);
    table[36] = reinterpret_cast<void*>(&OpenSlot);
    table[44] = reinterpret_cast<void*>(&ConfigureSlot);
    table[47] = reinterpret_cast<void*>(&SelectTargetSlot);
    table[48] = reinterpret_cast<void*>(&ReadRawSlot);
    table[54] = reinterpret_cast<void*>(&HaltSlot);
    table[59] = reinterpret_cast<void*>(&ActivateSlot);
    table[64] = reinterpret_cast<void*>(&GetConfigValueSlot);
    table[66] = reinterpret_cast<void*>(&ScanSlot);
    RawObject object = {table.data()};
    objectUnderTest = &object;
    IModule* pModule = reinterpret_cast<IModule*>(&object);

    void* pIdentity = nullptr;
    EXPECT_EQ(pModule->QueryInterface(IID_IModuleIdentity, &pIdentity), 0);
    EXPECT_EQ(pIdentity, &object);
    EXPECT_EQ(pModule->AddRef(), 101u);
    EXPECT_EQ(pModule->Release(), 102u);
    IUnknown* pDevice = nullptr;
    EXPECT_EQ(pModule->GetDevice(&pDevice), 12);
    EXPECT_EQ(pDevice, reinterpret_cast<IUnknown*>(&deviceSentinel));
    EXPECT_EQ(pModule->Close(-1), 34);
    EXPECT_EQ(pModule->Open(0x1234), 36);
    EXPECT_EQ(pModule->Configure(10000), 44);
    EXPECT_EQ(pModule->SelectTarget(0xA5), 47);
    USHORT nRaw = 0;
    EXPECT_EQ(pModule->ReadRaw(7, &nRaw), 48);
    EXPECT_EQ(nRaw, 0xBEEF);
    EXPECT_EQ(pModule->Halt(-7), 54);
    EXPECT_EQ(pModule->Activate(), 59);
    VARIANT value;
    ::VariantInit(&value);
    EXPECT_EQ(pModule->GetConfigValue(21, &value), 64);
    EXPECT_EQ(value.vt, VT_R4);
    EXPECT_EQ(value.fltVal, 12.5f);
    VARIANT targets;
    ::VariantInit(&targets);
    BYTE nFound = 0;
    EXPECT_EQ(pModule->Scan(&nFound, 2, &targets), 66);
    EXPECT_EQ(nFound, 3);
    EXPECT_EQ(targets.vt, VT_I4);
    EXPECT_EQ(targets.lVal, 99);

    const std::vector<std::string> expectedCalls = {
        "0(self, IID_IModuleIdentity, out)",
        "1(self)",
        "2(self)",
        "12(self, out)",
        "34(self, -1)",
        "36(self, 4660)",
        "44(self, 10000)",
        "47(self, 0xA5)",
        "48(self, 7, out)",
        "54(self, -7)",
        "59(self)",
        "64(self, 21, VARIANT of type 0)",
        "66(self, out, 2, VARIANT of type 0)",
    };
    EXPECT_SEQUENCE(expectedCalls, slotCalls);
}

namespace
{
// An interface whose one named operation follows IUnknown's: the slot the
// header puts it at and the one the binary interface has, the function
// there, and its call through the interface with what it must give.
struct SingleOperationCase
{
    const char* name;
    int nDeclaredSlot;
    int nSlot;
    void* pfnSlot;
    std::function<void(RawObject&)> callAndRelease;
    std::vector<std::string> expectedCalls;
};

void PrintTo(const SingleOperationCase& row, std::ostream* os)
{
    *os << row.name;
}

void CallGetName(RawObject& object)
{
    IModuleIdentity* pIdentity = reinterpret_cast<IModuleIdentity*>(&object);
    BSTR bstrName = nullptr;
    EXPECT_EQ(pIdentity->GetName(&bstrName), 20);
    EXPECT_EQ(bstrName, nameSentinel);
    EXPECT_EQ(pIdentity->Release(), 102u);
}

void CallShutdown(RawObject& object)
{
    IModuleRuntime* pRuntime = reinterpret_cast<IModuleRuntime*>(&object);
    EXPECT_EQ(pRuntime->Shutdown(), 14);
    EXPECT_EQ(pRuntime->Release(), 102u);
}

class SingleOperationSlotTest : public ModuleSlotTest,
                                public ::testing::WithParamInterface<SingleOperationCase>
{
};
}  // namespace

TEST_P(SingleOperationSlotTest, SitsAtItsSlot)
{
    const SingleOperationCase& row = GetParam();
    ASSERT_EQ(row.nDeclaredSlot, row.nSlot);
    // Slots 0 to 20, enough for either interface.
    std::array<void*, 21> table = UnnamedTable(std::make_index_sequence<21>());
    PutUnknownSlots(table);
    table[static_cast<size_t>(row.nSlot)] = row.pfnSlot;
    RawObject object = {table.data()};
    objectUnderTest = &object;

    row.callAndRelease(object);
    EXPECT_SEQUENCE(row.expectedCalls, slotCalls);
}

INSTANTIATE_TEST_SUITE_P(
    IdentityAndRuntime, SingleOperationSlotTest,
    ::testing::Values(SingleOperationCase{"GetNameSitsAtSlot20OfTheIdentity",
                                          SlotOf(&IModuleIdentity::GetName),
                                          20,
                                          reinterpret_cast<void*>(&GetNameSlot),
                                          CallGetName,
                                          {"20(self, out)", "2(self)"}},
                      SingleOperationCase{"ShutdownSitsAtSlot14OfTheRuntime",
                                          SlotOf(&IModuleRuntime::Shutdown),
                                          14,
                                          reinterpret_cast<void*>(&ShutdownSlot),
                                          CallShutdown,
                                          {"14(self)", "2(self)"}}),
    [](const ::testing::TestParamInfo<SingleOperationCase>& test)
    { return std::string(test.param.name); });
