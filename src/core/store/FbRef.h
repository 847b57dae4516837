#pragma once
// Ownership of Firebird client interfaces. A reference-counted interface (attachment,
// transaction, statement, blob, result set, metadata) is released, a disposable one (status,
// parameter block builder) disposed, when its holder goes; no hand-written release() calls.
//
// Interfaces that end with an engine call (commit, rollback, detach, free, close, cancel)
// give up their reference when the call succeeds and keep it when it fails; end() runs such
// a call and leaves the holder empty either way.

#include <firebird/Interface.h>
#include <type_traits>
#include <utility>

namespace pv::store::fb {

template <class T> class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : m_p(p) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) reset(std::exchange(other.m_p, nullptr));
        return *this;
    }
    ~Ref() { reset(); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Drops the current interface (if any) and holds p.
    void reset(T* p = nullptr) {
        if (m_p) drop(m_p);
        m_p = p;
    }

    // Forgets the interface after an ending call that succeeded (the engine has released it).
    void ended() { m_p = nullptr; }

    // Runs an ending call `call(T*)` that returns true on success (the engine has released
    // the interface then); on failure the reference is dropped here. The holder ends empty.
    template <class Call> bool end(Call&& call) {
        if (!m_p) return true;
        T* p = std::exchange(m_p, nullptr);
        const bool ok = std::forward<Call>(call)(p);
        if (!ok) drop(p);
        return ok;
    }

private:
    static void drop(T* p) {
        if constexpr (std::is_base_of_v<Firebird::IDisposable, T>)
            p->dispose();
        else
            p->release();
    }
    T* m_p = nullptr;
};

} // namespace pv::store::fb
