// A control's name for screen readers, where its caption cannot give it: the system's own accessible
// object for the control, with the name put in (answering WM_GETOBJECT). Everything else is the
// standard object's. (Annotating the standard object would do, but the system's annotation service
// is missing where these programs are tested, under Wine.) The system's accessibility libraries are
// loaded when a screen reader first asks, so that a start without one does not pay for them.
#include "ui/win32/Native.h"
#include "base/win32/SystemLibrary.h"
#include "base/win32/Wide.h"

#include <commctrl.h>
#include <oleacc.h>

#include <string>
#include <vector>

namespace {

// A control's name as a screen reader is given it, NUL-terminated. A vector, not std::wstring: that
// would link the runtime's whole wide string (35 KB).
using WideName = std::vector<wchar_t>;

// What a named control needs of oleacc and oleaut32, loaded on the first question; null where the
// system lacks them.
struct ScreenReaderSupport {
    ScopedModule oleacc{LoadSystemLibrary("oleacc.dll")};
    ScopedModule oleaut{LoadSystemLibrary("oleaut32.dll")};
    HRESULT(WINAPI* createStandard)(HWND, LONG, REFIID, void**) = nullptr;
    LRESULT(WINAPI* resultFromObject)(REFIID, WPARAM, LPUNKNOWN) = nullptr;
    BSTR(WINAPI* allocString)(const OLECHAR*) = nullptr;

    // Nothing is looked up unless both libraries loaded; the pointers then stay null and
    // Complete() is false.
    ScreenReaderSupport()
    {
        if (oleacc && oleaut) {
            Find(oleacc, "CreateStdAccessibleObject", createStandard);
            Find(oleacc, "LresultFromObject", resultFromObject);
            Find(oleaut, "SysAllocString", allocString);
        }
    }
    // All three or nothing: the name cannot be served with one of them absent.
    bool Complete() const { return createStandard && resultFromObject && allocString; }

    template <typename Function>
    static void Find(const ScopedModule& module, const char* name, Function& function)
    {
        // GetProcAddress gives null for an absent export, which Complete() catches. The step
        // through void* avoids the compiler's warning about casting between unlike function types.
        function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module.Get(), name)));
    }
};

// The static is built on the first call and kept until the program ends, so a load that failed is
// not tried again.
const ScreenReaderSupport* Support()
{
    static const ScreenReaderSupport support;
    return support.Complete() ? &support : nullptr;
}

// IAccessible's own GUID: the one in MinGW's liboleacc.a is wrong.
const IID AccessibleInterface = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Wraps the standard object: it answers for the control's own name and forwards the other
// accessibility questions. Lifetime follows COM's counting, with the wrapper holding one reference
// to the standard object until its own count reaches zero.
class NamedAccessible : public IAccessible {
public:
    // Takes over the caller's reference to `standard` without adding one, so the caller must not
    // release it once this object exists.
    NamedAccessible(IAccessible* standard, WideName name) : standard_(standard), name_(std::move(name)) {}
    NamedAccessible(const NamedAccessible&) = delete;
    NamedAccessible& operator=(const NamedAccessible&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        // Other interfaces are refused rather than asked of the standard object, which would hand
        // out its own pointer and lead the reader round this wrapper.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == AccessibleInterface) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local, since the object may be gone by the return.
        ULONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            standard_->Release();
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        // CHILDID_SELF means the control itself; its parts, given by other child ids, keep the
        // standard names. Support() cannot be null here, because AnswerForName creates this object
        // only after it succeeded. The string is a new BSTR that the caller frees.
        if (child.vt == VT_I4 && child.lVal == CHILDID_SELF) {
            *name = Support()->allocString(name_.data());
            // SysAllocString returns null when memory runs out.
            return *name ? S_OK : E_OUTOFMEMORY;
        }
        return standard_->get_accName(child, name);
    }

    // The rest is the standard object's.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return standard_->GetTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override
    {
        return standard_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override
    {
        return standard_->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO* exception, UINT* wrong) override
    {
        return standard_->Invoke(id, iid, locale, flags, parameters, result, exception, wrong);
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return standard_->get_accParent(parent); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override { return standard_->get_accChildCount(count); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override
    {
        return standard_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        return standard_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override
    {
        return standard_->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override { return standard_->get_accRole(child, role); }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        return standard_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override { return standard_->get_accHelp(child, help); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override
    {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override
    {
        return standard_->get_accKeyboardShortcut(child, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return standard_->get_accFocus(child); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override { return standard_->get_accSelection(children); }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long how, VARIANT child) override { return standard_->accSelect(how, child); }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override
    {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override
    {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override
    {
        return standard_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return standard_->accDoDefaultAction(child); }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override { return standard_->put_accName(child, name); }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override
    {
        return standard_->put_accValue(child, value);
    }

private:
    // Private, so that only Release can destroy the object; one on the stack or a delete from
    // outside does not compile.
    virtual ~NamedAccessible() = default;
    // An owned reference, dropped in Release.
    IAccessible* standard_;
    WideName name_;
    // Starts at 1, the creator's reference, which AnswerForName gives up once the answer is made.
    LONG references_ = 1;
};

// Together with the procedure's address this identifies the subclass, so setting and removing it
// must use the same number.
const UINT_PTR NamingSubclass = 1;

// The last parameter is the heap-allocated WideName that NameForScreenReaders attached; this
// procedure frees it with the window. Whatever it does not answer itself goes on to the control's
// normal handling.
LRESULT CALLBACK AnswerForName(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR name) noexcept
{
    // The object id is a negative 32-bit number that may arrive without its sign extended.
    // OBJID_CLIENT is -4: as a 64-bit 0xFFFFFFFC it would not compare equal, but cut to a long it
    // does. Support() is called only for this question, so other messages never load the
    // libraries.
    const ScreenReaderSupport* support = message == WM_GETOBJECT && static_cast<long>(lParam) == OBJID_CLIENT ? Support() : nullptr;
    if (support) {
        IAccessible* standard = nullptr;
        // If the standard object cannot be made, the message falls through to the default answer.
        if (SUCCEEDED(support->createStandard(hwnd, OBJID_CLIENT, AccessibleInterface, reinterpret_cast<void**>(&standard)))) {
            // The wrapper gets its own copy of the name, since a screen reader may keep the object
            // after the control and its WideName are gone.
            auto* named = new (std::nothrow) NamedAccessible(standard, *reinterpret_cast<WideName*>(name));
            if (!named) {
                // No wrapper took the reference over, so it is dropped here.
                standard->Release();
                return DefSubclassProc(hwnd, message, wParam, lParam);
            }
            // The result carries whatever reference the screen reader needs, so the creator's is
            // released right after. Without that release the wrapper, and the standard object with
            // it, would never be freed.
            LRESULT answer = support->resultFromObject(AccessibleInterface, wParam, named);
            named->Release();
            return answer;
        }
    }
    // The last message a window gets, so nothing can ask for the name after this. The subclass is
    // removed before its name is freed, and the message still goes on below.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, AnswerForName, NamingSubclass);
        delete reinterpret_cast<WideName*>(name);
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

// The name must stay at a fixed address for as long as the window lives, hence the heap copy. Call
// it on the thread that owns the control, as SetWindowSubclass requires.
void NameForScreenReaders(HWND control, const std::string& name)
{
    WideName wide = WideText(name);
    auto* kept = new WideName(std::move(wide));
    // On success the subclass owns the name until WM_NCDESTROY; on failure no window refers to it,
    // so it is freed here and the control keeps its standard name.
    if (!SetWindowSubclass(control, AnswerForName, NamingSubclass, reinterpret_cast<DWORD_PTR>(kept))) {
        delete kept;
    }
}
