/*
 * Checks the base classes under the streams: the parent and child links with their teardown, the
 * descriptors with their detected flag, and the typed dispatch of events with its listeners.
 * Teardown is followed through a log that the nodes write to, which gives both order and number of
 * deletions. An event goes through OnEvent to the handler for its header type, which publishes
 * state and event to the listeners and sets the skip. Nodes deleted by DetachAll must have been
 * made with new, and their pointers are dead after the call.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "streamlib/BaseESStream.h"
#include "streamlib/BaseRelation.h"
#include "streamlib/StreamDescriptorSimple.h"

namespace
{
// A node that records its teardown, so tests can see the order and that each heap node goes exactly once.
struct Node : SPL::BaseRelation
{
    // The log is only pointed to and is written to even by the destructor, so each test declares
    // it before its nodes, to be destroyed after them.
    Node(std::string name, std::vector<std::string>* log) : m_Name(std::move(name)), m_pLog(log) {}
    ~Node() override { m_pLog->push_back("~" + m_Name); }
    void DetachAll() override
    {
        // Written before the base call, which tears down the children and may delete this node.
        // That puts a parent's line ahead of its children's, and touches no member afterwards.
        m_pLog->push_back("detach " + m_Name);
        BaseRelation::DetachAll();
    }
    std::string m_Name;
    std::vector<std::string>* m_pLog;
};

TEST(BaseRelation, HeapOwnedOnlyThroughTheAllocationOperator)
{
    std::vector<std::string> log;
    Node onStack("stack", &log);
    EXPECT_FALSE(onStack.IsHeapOwned());
    Node* onHeap = new Node("heap", &log);
    EXPECT_TRUE(onHeap->IsHeapOwned());
    // The member lies inside a heap allocation but was not itself made by new. If it took itself
    // for heap-owned, a teardown would delete an address in the middle of the holder.
    struct Holder : SPL::BaseRelation
    {
        explicit Holder(std::vector<std::string>* l) : member("member", l) {}
        Node member;
    };
    Holder* holder = new Holder(&log);
    EXPECT_TRUE(holder->IsHeapOwned());
    EXPECT_FALSE(holder->member.IsHeapOwned());
    delete holder;
    delete onHeap;
}

struct Plain : SPL::BaseRelation
{
    // Takes an argument only so that evaluating it can throw between the allocation and the
    // constructor.
    explicit Plain(int) {}
};

int FailToMakeArgument() { throw 1; }

TEST(BaseRelation, AllocationWhoseObjectWasNeverBuiltLeavesNoHeapMarkBehind)
{
    // Reuse of the address is likely but not certain, so it is tried several times.
    for (int i = 0; i < 4; ++i)
    {
        // The memory is allocated before the argument throws, and released without a constructor having run.
        EXPECT_THROW((void)new Plain(FailToMakeArgument()), int);
        // The next allocation of that size most likely gets the same address; an object placed there is not
        // the allocation operator's and must not be taken for heap-owned.
        void* raw = ::operator new(sizeof(Plain));
        Plain* placed = new (raw) Plain(0);
        EXPECT_FALSE(placed->IsHeapOwned());
        // The object was placed in raw memory, so its destructor is called by hand and the memory
        // is released separately.
        placed->~Plain();
        ::operator delete(raw);
    }
}

TEST(BaseRelation, LinksWithoutDuplicates)
{
    std::vector<std::string> log;
    Node parent("p", &log), child("c", &log);
    parent.AddChild(&child);
    parent.AddChild(&child);
    // The same link made from the other side. Both ends are already recorded, so neither list
    // grows.
    child.AddParent(&parent);
    EXPECT_EQ(parent.GetChildren().size(), 1u);
    EXPECT_EQ(child.GetParents().size(), 1u);
    parent.RemoveChild(&child);
    parent.RemoveChild(&child); // absent: nothing
    EXPECT_TRUE(parent.GetChildren().empty());
    child.DetachAll();
    parent.DetachAll();
}

TEST(BaseRelation, DetachAllTearsDownDepthFirstLastChildFirst)
{
    std::vector<std::string> log;
    Node root("root", &log); // not heap-owned: it stays
    Node* a = new Node("a", &log);
    Node* b = new Node("b", &log);
    Node* c = new Node("c", &log);
    Node* a1 = new Node("a1", &log);
    root.AddChild(a);
    root.AddChild(b);
    root.AddChild(c);
    a->AddChild(a1);
    // Goes from the last child to the first, and each child finishes its own children before it is
    // deleted: a1 goes after "detach a" and before "~a". The root is on the stack, so it only
    // loses its links, and its destructor line comes after the comparison.
    root.DetachAll();
    const std::vector<std::string> expected = {"detach root", "detach c", "~c", "detach b", "~b",
                                               "detach a",    "detach a1", "~a1", "~a"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(root.GetChildren().empty());
}

TEST(BaseRelation, NodeUnderTwoParentsIsDeletedOnce)
{
    std::vector<std::string> log;
    Node* root = new Node("root", &log);
    Node* left = new Node("left", &log);
    Node* right = new Node("right", &log);
    Node* shared = new Node("shared", &log);
    root->AddChild(left);
    root->AddChild(right);
    left->AddChild(shared);
    right->AddChild(shared);
    EXPECT_EQ(shared->GetParents().size(), 2u);
    // Reaches the shared node by way of one parent first. Deleting it there must also take it out
    // of the other parent's children, or the second visit would use a deleted node. The root is
    // heap-owned too and is gone after this call.
    root->DetachAll();
    int sharedDeletes = 0;
    for (const std::string& line : log)
        sharedDeletes += line == "~shared";
    EXPECT_EQ(sharedDeletes, 1);
    EXPECT_EQ(log.back(), "~root");
}

TEST(BaseRelation, DetachedStackNodeKeepsNoLinkToItsParents)
{
    std::vector<std::string> log;
    Node* parent = new Node("parent", &log);
    Node child("child", &log);
    parent->AddChild(&child);
    // Clears the link at both ends. The child outlives the parent here, since it is destroyed at
    // the end of the scope, so a pointer left in it would lead to freed memory.
    child.DetachAll();
    EXPECT_TRUE(parent->GetChildren().empty());
    EXPECT_TRUE(child.GetParents().empty()); // the parent may go at any time now
    parent->DetachAll();
}

TEST(BaseStreamDescriptor, BytesFlagAndCopies)
{
    SPL::BaseStreamDescriptor d;
    EXPECT_FALSE(d.IsDetected());
    const BYTE bytes[3] = {1, 2, 3};
    d.SetData(bytes, 3);
    ASSERT_EQ(d.GetDataSize(), 3u);
    EXPECT_EQ(d.GetData()[2], 3);
    EXPECT_FALSE(d.IsDetected()); // SetData leaves the flag alone
    d.SetData(bytes, 0);
    EXPECT_EQ(d.GetData(), nullptr);
    EXPECT_EQ(d.GetDataSize(), 0u);
    // Only the size can be checked, because the four bytes have no defined contents yet.
    d.SetData(nullptr, 4); // allocated, contents left as they are
    EXPECT_EQ(d.GetDataSize(), 4u);

    SPL::BaseStreamDescriptor detected;
    detected.SetData(bytes, 3);
    detected.SetDetected(true);
    SPL::BaseStreamDescriptor copy(detected);
    EXPECT_TRUE(copy.IsDetected());
    ASSERT_EQ(copy.GetDataSize(), 3u);
    // The copy has its own bytes, so either descriptor can be changed or destroyed without
    // touching the other.
    EXPECT_NE(copy.GetData(), detected.GetData());

    SPL::BaseStreamDescriptor undetected;
    undetected.SetData(bytes, 2);
    // The flag decides what is copied: the source holds 2 bytes but is undetected, so the copy
    // comes out empty.
    SPL::BaseStreamDescriptor emptyCopy(undetected);
    EXPECT_FALSE(emptyCopy.IsDetected());
    EXPECT_EQ(emptyCopy.GetDataSize(), 0u);

    // Assigning an undetected descriptor to a detected one clears the bytes and the flag together.
    copy = undetected;
    EXPECT_EQ(copy.GetDataSize(), 0u);
    EXPECT_FALSE(copy.IsDetected());

    detected.Reset();
    EXPECT_FALSE(detected.IsDetected());
    EXPECT_EQ(detected.GetDataSize(), 0u);

    SPL::StreamDescriptorSimple simple(25);
    EXPECT_TRUE(simple.IsDetected());
    // Comes back as a base pointer to a new object that the caller must delete. The cast below
    // shows that the derived type and its value came along.
    SPL::BaseStreamDescriptor* clone = simple.Clone();
    auto* typed = dynamic_cast<SPL::StreamDescriptorSimple*>(clone);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetType(), 25u);
    EXPECT_TRUE(typed->IsDetected());
    delete clone;
}

// A small format: two header kinds with their own states and skips.
struct HdrA
{
    int value = 0;
};
struct HdrB
{
};
// Has no handler in the stream, so its event serves for the case in which the dispatch finds no
// match.
struct HdrC
{
};

enum class TestState : UINT32
{
    None = 0,
    A = 5,
    B = 6,
};

class TestStream : public SPL::BaseESStream<TestState>
{
public:
    using BaseESStream::BaseESStream;
    // Handlers are matched by header type. They are passed as pointers to virtual members, so a
    // derived stream's override is called without being listed again.
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        return Dispatch(this, event, info, &TestStream::OnA, &TestStream::OnB);
    }
    virtual bool OnA(SPL::BaseEventParser<HdrA>* e, UINT32* skip) { return OnTyped(TestState::A, e, skip, 1); }
    virtual bool OnB(SPL::BaseEventParser<HdrB>* e, UINT32* skip) { return OnTyped(TestState::B, e, skip, 4); }
};

// A derived stream overrides one handler, as the core's stream classes do.
class OverridingStream : public TestStream
{
public:
    // Sets the skip itself and does not go through OnTyped, so this result and skip can only come
    // from the override.
    bool OnB(SPL::BaseEventParser<HdrB>*, UINT32* skip) override
    {
        *skip = 99;
        return false;
    }
};

struct Recorder : SPL::BaseNotify
{
    // State and event must be set before the listeners are told, since a listener gets only the
    // source and reads both from it. The event is kept as a pointer, valid as long as the test's
    // event objects.
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* state = dynamic_cast<SPL::StreamState<TestState>*>(source);
        ASSERT_NE(state, nullptr);
        seen.push_back({state->GetState(), state->GetEvent()});
    }
    std::vector<std::pair<TestState, SPL::BaseEvent*>> seen;
};

TEST(BaseESStream, TypedHandlersPublishStateAndSkip)
{
    TestStream stream;
    Recorder listener;
    stream.Subscribe(&listener);
    stream.Subscribe(&listener); // once only

    HdrA a;
    SPL::BaseEventParser<HdrA> eventA(&a);
    SPL::BaseEventParser<HdrB> eventB;
    SPL::BaseEventParser<HdrC> eventC;
    SPL::SkipInfo info;

    EXPECT_TRUE(stream.OnEvent(&eventA, &info));
    EXPECT_EQ(info.skip, 1u);
    EXPECT_TRUE(stream.OnEvent(&eventB, &info));
    EXPECT_EQ(info.skip, 4u);
    // A value no handler sets, to show that an event without a match leaves the skip as it was.
    info.skip = 77;
    EXPECT_FALSE(stream.OnEvent(&eventC, &info)); // unknown kind: false, info untouched
    EXPECT_EQ(info.skip, 77u);

    // Two entries for two handled events: the second Subscribe added nothing, and the unknown
    // event told no one.
    ASSERT_EQ(listener.seen.size(), 2u);
    EXPECT_EQ(listener.seen[0].first, TestState::A);
    EXPECT_EQ(listener.seen[0].second, &eventA);
    EXPECT_EQ(listener.seen[1].first, TestState::B);
    EXPECT_EQ(stream.GetState(), TestState::B);
    EXPECT_EQ(stream.GetEvent(), &eventB);

    stream.Unsubscribe(&listener);
    EXPECT_TRUE(stream.OnEvent(&eventA, &info));
    EXPECT_EQ(listener.seen.size(), 2u);

    OverridingStream derived;
    EXPECT_FALSE(derived.OnEvent(&eventB, &info));
    EXPECT_EQ(info.skip, 99u);
    EXPECT_TRUE(derived.OnPayload(0, nullptr, 0, &info, 0));
    EXPECT_TRUE(derived.OnRawData(0, nullptr, 0));
}

TEST(StreamStateHelper, ListenerMayUnsubscribeWhileTold)
{
    struct Leaving : SPL::BaseNotify
    {
        void Notify(SPL::StreamStateHelper* source) override
        {
            ++calls;
            // Changes the list of listeners while NotifyAll is going through it. The listener
            // after this one must not be missed, so the second recorder has to be told in both
            // rounds.
            source->Unsubscribe(this);
        }
        int calls = 0;
    };
    TestStream stream;
    Leaving first;
    Recorder second;
    stream.Subscribe(&first);
    stream.Subscribe(&second);
    stream.NotifyAll();
    stream.NotifyAll();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.seen.size(), 2u);
}

TEST(BaseStream, OwnsACloneOfItsDescriptor)
{
    auto* given = new SPL::StreamDescriptorSimple(7);
    TestStream stream(SPL::StreamKey(0, 0xE0, 0, 0, 0), given);
    // The descriptor given is deleted before the stream's own is read, so the checks below hold
    // only if the constructor made a copy.
    delete given;
    auto* own = dynamic_cast<SPL::StreamDescriptorSimple*>(stream.GetDescriptor());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetType(), 7u);
    EXPECT_EQ(stream.GetKey().m_bStreamId, 0xE0);
    stream.SetDescriptor(new SPL::StreamDescriptorSimple(8));
    EXPECT_EQ(dynamic_cast<SPL::StreamDescriptorSimple*>(stream.GetDescriptor())->GetType(), 8u);
    // Built without a key or descriptor, so the getter gives null and a caller must check before
    // using it.
    TestStream bare;
    EXPECT_EQ(bare.GetDescriptor(), nullptr);
    EXPECT_EQ(bare.GetESStream(), nullptr);
}
} // namespace
