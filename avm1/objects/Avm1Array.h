#pragma once
// AVM1 arrays. While a script uses an array like an array, its index members live in a dense
// vector (missing indices below the element count are holes); once it uses the array like a
// hash table (a named member on a non-empty array, attributes on an element, an index far
// past the end), the elements move into plain members named by their decimal index and stay
// there for good. "length" is answered by the array itself and kept in step with element
// writes; growing it only records it, so a script (or an AMF0 packet) that sets a huge
// length costs nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/objects/Avm1Object.h"
#include "base/core/HashSet.h"

class Avm1Array : public Avm1Object {
public:
    // A new array registered with the heap, without prototype, whose length is
    // `initialLength` (negative counts as 0) and which holds no element.
    static Avm1Array* Create(int32_t initialLength);

    // An empty array with room for `capacity` elements; the length stays 0.
    explicit Avm1Array(int32_t capacity = 0);
    ~Avm1Array() override;

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return u"Array"; }
    bool IsBuiltinInstance() const noexcept override { return true; }
    void OnMemberAdded(const std::u16string& name, bool isNew, Avm1Context* context) override;
    void OnMemberWritten(const std::u16string& name, Avm1Context* context) override;
    bool TryGetSpecialMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    Avm1Value GetMember(const std::u16string& name, Avm1Context* context) override;
    bool TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    void SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) override;
    bool HasMember(const std::u16string& name, Avm1Context* context) override;
    bool HasOwnMember(const std::u16string& name, Avm1Context* context) override;
    bool DeleteMember(const std::u16string& name, Avm1Context* context) override;
    // The plain names, then the present indices, then "length".
    std::vector<std::u16string> GetOwnMemberNames(Avm1Context* context) override;
    // The present indices, the last in enumeration order first, then the plain members.
    void AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) override;
    bool HasVirtualMembers() const noexcept override { return true; }

    // ---- element operations (the context may be null) ----
    // ToInt32 of the redefined length value when there is one, else the length.
    int32_t GetLength(Avm1Context* context = nullptr) const;
    // What a script reads as "length".
    Avm1Value GetLengthValue() const;
    // Undefined when the index holds no element.
    Avm1Value GetAt(int32_t index) const;
    bool HasElement(int32_t index) const;
    // Grows the length to index + 1 when needed.
    void SetAt(int32_t index, const Avm1Value& value, Avm1Context* context = nullptr);
    // No watcher and no member-write hook run.
    void Push(const Avm1Value& value);
    // Drops the elements from max(length, 0) on; the length keeps a negative value.
    void SetLength(int32_t length, Avm1Context* context = nullptr);
    // Inserts before `index` (clamped to 0..length), shifting later elements up.
    void InsertAt(int32_t index, const Avm1Value& value);
    bool DeleteElement(int32_t index, Avm1Context* context = nullptr);
    // The elements as text with the separator between them; an array met again while its
    // own join runs (through an element's conversion) joins as the empty text.
    std::u16string Join(const std::u16string& separator, Avm1Context* context);
    // Gives the array its own "constructor" from the recorded link.
    void MaterializeConstructor(Avm1Context* context);
    // Reads and clears the mark `new` leaves on the instance the Array function fills.
    bool TakeAwaitingConstructor() noexcept;
    void SetAwaitingConstructor() noexcept { awaitingConstructor_ = true; }
    // After addProperty on an array: an index at or past the length grows it.
    void NoteAccessorIndex(const std::u16string& name, Avm1Context* context);
    void MarkArguments() noexcept { isArguments_ = true; }
    bool IsArguments() const noexcept { return isArguments_; }
    bool IsGeneralMode() const noexcept { return generalMode_; }
    // Reserves room for elements; nothing in general mode.
    void Reserve(int32_t capacity);

    // The function an array answers for "constructor" while it has no own member of that name.
    GcObject* constructorLink = nullptr;

    // The index a canonical index name stands for: 1 to 10 decimal digits without a
    // leading zero (except "0") and a value of at most 2147483646.
    static bool ParseCanonicalIndex(const std::u16string& name, int32_t& index);
    static bool TryParseIndex(const std::u16string& name, int32_t& index) { return ParseCanonicalIndex(name, index); }

private:
    // Indices past the element count that a write still keeps dense.
    static constexpr int32_t DenseMargin = 65536;

    int32_t ElementCount() const noexcept { return static_cast<int32_t>(elements_ ? elements_->size() : 0); }
    bool HasDenseElement(int32_t index) const;
    void StoreDense(int32_t index, const Avm1Value& value);
    bool DeleteDenseElement(int32_t index);
    std::vector<int32_t> GetDenseIndices() const;
    void LeaveDenseMode();
    void TrimTrailingHoles();
    void TruncateDense(int32_t count);
    void DeleteElementsFrom(int32_t from, int32_t to, Avm1Context* context);
    void AssignLength(const Avm1Value& value, Avm1Context* context);
    void StoreLengthValue(const Avm1Value& value);
    bool LengthIsReadOnly() const;

    std::unique_ptr<std::vector<Avm1Value>> elements_;
    std::unique_ptr<HashSet<int32_t>> holes_;
    std::unique_ptr<std::vector<int32_t>> elementOrder_;
    int32_t nextOrder_ = 0;
    bool generalMode_ = false;
    int32_t length_ = 0;
    Avm1Value lengthValue_{};
    bool lengthRedefined_ = false;
    bool awaitingConstructor_ = false;
    bool isArguments_ = false;
};
