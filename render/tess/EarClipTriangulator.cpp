#include "render/tess/EarClipTriangulator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "base/core/Exception.h"

namespace Render {

namespace {

constexpr int32_t InitialNodes = 256;
constexpr int32_t InitialCells = 64;
constexpr int64_t KeptNodes = 65536;
constexpr int32_t GridThreshold = 80;
constexpr int32_t SegmentLength = 32;
constexpr int32_t InitialSegments = InitialNodes / SegmentLength + 16;
// Work budget of a call over n nodes: WorkPerNode x n x min(n, QuadraticUpTo) ring steps.
// Movie shapes take well under 64 steps a node and at most about n x n / 2 in all; rings
// that make no progress but keep passing the corner tests cost far more (each diagonal
// tried walks the whole ring), and large inputs get only a linear allowance so that the
// worst case grows with the input, not with its square.
constexpr int64_t WorkPerNode = 8;
constexpr int64_t QuadraticUpTo = 1024;

thread_local bool segmentIndexAllowed = true;
thread_local int64_t lastCallWork = 0;

// Thrown when a call's work budget is spent; caught where the call started.
struct WorkBudgetSpent {};

[[noreturn]] void OutOfRange() { throw IndexOutOfRangeException(ExceptionText::IndexOutOfRange); }

int32_t CellOf(double v, int32_t n) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return n - 1;
    if (v <= -2147483648.0) return 0;
    const auto t = int32_t(v);  // toward zero
    return std::clamp(t, 0, n - 1);
}

// NaN in any argument gives NaN.
double Min3(double a, double b, double c) {
    if (std::isnan(a) || std::isnan(b) || std::isnan(c)) return std::numeric_limits<double>::quiet_NaN();
    return std::min({a, b, c});
}
double Max3(double a, double b, double c) {
    if (std::isnan(a) || std::isnan(b) || std::isnan(c)) return std::numeric_limits<double>::quiet_NaN();
    return std::max({a, b, c});
}

class Context {
public:
    bool Run(std::span<const double> points, int32_t pointCount, std::span<const int32_t> holeStarts,
             int32_t holeCount, std::vector<int32_t>& out);
    int64_t Capacity() const { return int64_t(vertex_.size()); }

private:
    // Node store.
    void EnsureNodes(int64_t needed);
    int32_t CreateNode(int32_t point, double x, double y, int32_t last);
    int32_t CopyNode(int32_t n);
    void UnlinkNode(int32_t p);
    void Release();

    // Counts ring steps against the call's budget.
    void Spend(int64_t steps) {
        if (steps > budget_ - work_) throw WorkBudgetSpent{};
        work_ += steps;
    }

    double ReadX(int32_t i) const;
    double ReadY(int32_t i) const;
    int32_t HoleStart(int64_t h) const;

    double Turn(int32_t p, int32_t q, int32_t r) const {
        return (y_[q] - y_[p]) * (x_[r] - x_[q]) - (x_[q] - x_[p]) * (y_[r] - y_[q]);
    }
    // False for a node taken out of its ring (it keeps stale links).
    bool Linked(int32_t p) const { return next_[prev_[p]] == p && prev_[next_[p]] == p; }
    bool SamePoint(int32_t p, int32_t q) const { return x_[p] == x_[q] && y_[p] == y_[q]; }
    static bool InTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
        return (cx - px) * (ay - py) >= (ax - px) * (cy - py) && (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
               (bx - px) * (cy - py) >= (cx - px) * (by - py);
    }
    bool InSegmentBox(int32_t p, int32_t q, int32_t r) const {
        return x_[q] <= std::max(x_[p], x_[r]) && x_[q] >= std::min(x_[p], x_[r]) &&
               y_[q] <= std::max(y_[p], y_[r]) && y_[q] >= std::min(y_[p], y_[r]);
    }
    bool SegmentsCross(int32_t p1, int32_t q1, int32_t p2, int32_t q2) const;
    bool InsideAtCorner(int32_t a, int32_t b) const;
    bool SectorInside(int32_t m, int32_t p) const {
        return Turn(prev_[m], m, prev_[p]) < 0 && Turn(next_[p], m, next_[m]) < 0;
    }

    int32_t LinkRing(int32_t start, int32_t end, bool outerWanted);
    int32_t MergeHoles(int32_t outer);
    void SortQueue();
    int32_t FindBridge(int32_t hole, int32_t outer) const;
    int32_t FindBridgeIndexed(int32_t hole, int32_t outer) const;
    int32_t NewSegment();
    void BuildSegment(int32_t s, int32_t head, int32_t tail);
    void GrowBox(int32_t s, int32_t node);
    // Cuts the nodes from first to last (inclusive, in ring order) into new segments chained
    // after `after`; returns the last one made.
    int32_t CutSegments(int32_t first, int32_t last, int32_t after);
    void ResegmentAfterBridge(int32_t bridge, int32_t back);
    // Calls visit(p) for the ring's nodes from start on, in ring order, skipping whole
    // segments that skip(s) rules out; visit returns true to stop.
    template <typename Skip, typename Visit>
    void WalkSegments(int32_t start, Skip skip, Visit visit) const;
    int32_t SplitRing(int32_t a, int32_t b);
    int32_t DropDegenerateNodes(int32_t start, int32_t end = -1);
    void ClipRing(int32_t ear, bool useGrid, int pass);
    bool TestEar(int32_t ear);
    bool TestEarInGrid(int32_t ear);
    void BuildCellGrid(int32_t start);
    int32_t ResolveLocalCrossings(int32_t start);
    void SplitByDiagonal(int32_t start, bool useGrid);
    bool ValidDiagonal(int32_t a, int32_t b);
    bool MiddleInside(int32_t a, int32_t b);
    void Emit(int32_t a, int32_t b, int32_t c) {
        out_->push_back(vertex_[a]);
        out_->push_back(vertex_[b]);
        out_->push_back(vertex_[c]);
    }

    std::span<const double> points_;
    std::span<const int32_t> holeStarts_;
    int32_t pointCount_ = 0;
    int32_t holeCount_ = 0;
    std::vector<int32_t>* out_ = nullptr;
    int64_t work_ = 0;
    int64_t budget_ = 0;

    std::vector<int32_t> vertex_, prev_, next_, cell_, prevInCell_, nextInCell_, stamp_, segment_;
    std::vector<double> x_, y_;
    std::vector<uint8_t> steiner_;
    int32_t nodeCount_ = 0;

    std::vector<int32_t> cellHeads_ = std::vector<int32_t>(InitialCells, -1);
    int32_t cols_ = 1, rows_ = 1;
    int32_t gridStamp_ = 0;
    double minX_ = 0, minY_ = 0, scaleX_ = 0, scaleY_ = 0;

    std::vector<int32_t> segHead_ = std::vector<int32_t>(InitialSegments);
    std::vector<int32_t> segTail_ = std::vector<int32_t>(InitialSegments);
    std::vector<int32_t> segNext_ = std::vector<int32_t>(InitialSegments);
    std::vector<double> segMinX_ = std::vector<double>(InitialSegments);
    std::vector<double> segMinY_ = std::vector<double>(InitialSegments);
    std::vector<double> segMaxX_ = std::vector<double>(InitialSegments);
    std::vector<double> segMaxY_ = std::vector<double>(InitialSegments);
    int32_t segmentCount_ = 0;
    bool segmentsOn_ = false;

    std::vector<int32_t> holeQueue_;
};

void Context::EnsureNodes(int64_t needed) {
    const int64_t capacity = int64_t(vertex_.size());
    if (capacity >= needed) return;
    const auto size = size_t(std::max(capacity * 2, needed));
    for (auto* v : {&vertex_, &prev_, &next_, &cell_, &prevInCell_, &nextInCell_, &stamp_, &segment_}) v->resize(size);
    x_.resize(size);
    y_.resize(size);
    steiner_.resize(size);
}

void Context::Release() {
    out_ = nullptr;
    nodeCount_ = 0;
    segmentCount_ = 0;
    segmentsOn_ = false;
    holeQueue_.clear();
    points_ = {};
    holeStarts_ = {};
    if (vertex_.size() > size_t(KeptNodes)) {
        for (auto* v : {&vertex_, &prev_, &next_, &cell_, &prevInCell_, &nextInCell_, &stamp_, &segment_}) {
            *v = std::vector<int32_t>(InitialNodes);
        }
        x_ = std::vector<double>(InitialNodes);
        y_ = std::vector<double>(InitialNodes);
        steiner_ = std::vector<uint8_t>(InitialNodes);
        for (auto* v : {&segHead_, &segTail_, &segNext_}) *v = std::vector<int32_t>(InitialSegments);
        for (auto* v : {&segMinX_, &segMinY_, &segMaxX_, &segMaxY_}) *v = std::vector<double>(InitialSegments);
    }
}

double Context::ReadX(int32_t i) const {
    if (i < 0 || size_t(i) * 2 + 1 >= points_.size()) OutOfRange();
    return points_[size_t(i) * 2];
}

double Context::ReadY(int32_t i) const {
    if (i < 0 || size_t(i) * 2 + 1 >= points_.size()) OutOfRange();
    return points_[size_t(i) * 2 + 1];
}

int32_t Context::HoleStart(int64_t h) const {
    if (h < 0 || size_t(h) >= holeStarts_.size()) OutOfRange();
    return holeStarts_[size_t(h)];
}

int32_t Context::CreateNode(int32_t point, double x, double y, int32_t last) {
    if (int64_t(nodeCount_) >= Capacity()) EnsureNodes(Capacity() * 2 + 1);
    const int32_t n = nodeCount_++;
    vertex_[n] = point;
    x_[n] = x;
    y_[n] = y;
    steiner_[n] = 0;
    cell_[n] = 0;
    prevInCell_[n] = nextInCell_[n] = -1;
    stamp_[n] = 0;
    segment_[n] = -1;
    if (last < 0) {
        prev_[n] = next_[n] = n;
    } else {
        next_[n] = next_[last];
        prev_[n] = last;
        prev_[next_[last]] = n;
        next_[last] = n;
    }
    return n;
}

int32_t Context::CopyNode(int32_t n) {
    if (int64_t(nodeCount_) >= Capacity()) EnsureNodes(Capacity() * 2 + 1);
    const int32_t c = nodeCount_++;
    vertex_[c] = vertex_[n];
    x_[c] = x_[n];
    y_[c] = y_[n];
    steiner_[c] = 0;
    cell_[c] = 0;
    prevInCell_[c] = nextInCell_[c] = -1;
    stamp_[c] = 0;
    segment_[c] = -1;
    prev_[c] = next_[c] = -1;
    return c;
}

void Context::UnlinkNode(int32_t p) {
    if (segmentsOn_ && segment_[p] >= 0) {
        const int32_t s = segment_[p];
        if (segHead_[s] == p && segTail_[s] == p) {
            segHead_[s] = segTail_[s] = -1;
        } else if (segHead_[s] == p) {
            segHead_[s] = next_[p];
        } else if (segTail_[s] == p) {
            segTail_[s] = prev_[p];
        }
        segment_[p] = -1;
        // The edge leaving prev now ends at next: keep it inside prev's box.
        if (segment_[prev_[p]] >= 0) GrowBox(segment_[prev_[p]], next_[p]);
    }
    prev_[next_[p]] = prev_[p];
    next_[prev_[p]] = next_[p];
    if (gridStamp_ != 0 && stamp_[p] == gridStamp_) {
        if (prevInCell_[p] != -1) {
            nextInCell_[prevInCell_[p]] = nextInCell_[p];
        } else {
            cellHeads_[size_t(cell_[p])] = nextInCell_[p];
        }
        if (nextInCell_[p] != -1) prevInCell_[nextInCell_[p]] = prevInCell_[p];
        prevInCell_[p] = nextInCell_[p] = -1;
        stamp_[p] = 0;
    }
}

bool Context::SegmentsCross(int32_t p1, int32_t q1, int32_t p2, int32_t q2) const {
    auto sign = [](double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
    const int o1 = sign(Turn(p1, q1, p2));
    const int o2 = sign(Turn(p1, q1, q2));
    const int o3 = sign(Turn(p2, q2, p1));
    const int o4 = sign(Turn(p2, q2, q1));
    if (o1 != o2 && o3 != o4) return true;
    if (o1 == 0 && InSegmentBox(p1, p2, q1)) return true;
    if (o2 == 0 && InSegmentBox(p1, q2, q1)) return true;
    if (o3 == 0 && InSegmentBox(p2, p1, q2)) return true;
    if (o4 == 0 && InSegmentBox(p2, q1, q2)) return true;
    return false;
}

bool Context::InsideAtCorner(int32_t a, int32_t b) const {
    if (Turn(prev_[a], a, next_[a]) < 0) return Turn(a, b, next_[a]) >= 0 && Turn(a, prev_[a], b) >= 0;
    return Turn(a, b, prev_[a]) < 0 || Turn(a, next_[a], b) < 0;
}

int32_t Context::LinkRing(int32_t start, int32_t end, bool outerWanted) {
    if (start >= end) return -1;
    double sum = 0;
    for (int64_t i = start; i < end; ++i) {
        const auto j = int32_t(i == start ? end - 1 : i - 1);
        const double xi = ReadX(int32_t(i)), yi = ReadY(int32_t(i));
        sum += (ReadX(j) - xi) * (yi + ReadY(j));
    }
    int32_t last = -1;
    if (outerWanted == (sum > 0)) {
        for (int64_t i = start; i < end; ++i) last = CreateNode(int32_t(i), ReadX(int32_t(i)), ReadY(int32_t(i)), last);
    } else {
        for (int64_t i = int64_t(end) - 1; i >= start; --i) {
            last = CreateNode(int32_t(i), ReadX(int32_t(i)), ReadY(int32_t(i)), last);
        }
    }
    if (last >= 0 && SamePoint(last, next_[last])) {
        const int32_t following = next_[last];
        UnlinkNode(last);
        return following;
    }
    return last;
}

// The order among equal keys is part of the result (it decides which hole bridges first),
// so this is one particular introspective sort, not whatever the library sort does.
void Context::SortQueue() {
    int32_t* keys = holeQueue_.data();
    const auto less = [this](int32_t a, int32_t b) {
        const double xa = x_[a], xb = x_[b];
        if (std::isnan(xa)) return !std::isnan(xb);
        if (std::isnan(xb)) return false;
        return xa < xb;
    };
    const auto swapIfGreater = [&](int32_t* k, int i, int j) {
        if (i != j && less(k[j], k[i])) std::swap(k[i], k[j]);
    };
    const auto insertionSort = [&](int32_t* k, int n) {
        for (int i = 0; i < n - 1; ++i) {
            const int32_t t = k[i + 1];
            int j = i;
            while (j >= 0 && less(t, k[j])) {
                k[j + 1] = k[j];
                --j;
            }
            k[j + 1] = t;
        }
    };
    const auto downHeap = [&](int32_t* k, int i, int n) {
        const int32_t d = k[i - 1];
        while (i <= n / 2) {
            int child = 2 * i;
            if (child < n && less(k[child - 1], k[child])) ++child;
            if (!less(d, k[child - 1])) break;
            k[i - 1] = k[child - 1];
            i = child;
        }
        k[i - 1] = d;
    };
    const auto heapSort = [&](int32_t* k, int n) {
        for (int i = n / 2; i >= 1; --i) downHeap(k, i, n);
        for (int i = n; i > 1; --i) {
            std::swap(k[0], k[i - 1]);
            downHeap(k, 1, i - 1);
        }
    };
    const auto partition = [&](int32_t* k, int n) {
        const int hi = n - 1;
        const int middle = hi / 2;
        swapIfGreater(k, 0, middle);
        swapIfGreater(k, 0, hi);
        swapIfGreater(k, middle, hi);
        const int32_t pivot = k[middle];
        std::swap(k[middle], k[hi - 1]);
        int left = 0, right = hi - 1;
        while (left < right) {
            while (less(k[++left], pivot)) {
            }
            while (less(pivot, k[--right])) {
            }
            if (left >= right) break;
            std::swap(k[left], k[right]);
        }
        if (left != hi - 1) std::swap(k[left], k[hi - 1]);
        return left;
    };
    struct Sorter {
        decltype(swapIfGreater)& sig;
        decltype(insertionSort)& ins;
        decltype(heapSort)& heap;
        decltype(partition)& part;
        void Sort(int32_t* k, int n, int depth) {
            while (n > 1) {
                if (n <= 16) {
                    if (n == 2) {
                        sig(k, 0, 1);
                    } else if (n == 3) {
                        sig(k, 0, 1);
                        sig(k, 0, 2);
                        sig(k, 1, 2);
                    } else {
                        ins(k, n);
                    }
                    return;
                }
                if (depth == 0) {
                    heap(k, n);
                    return;
                }
                --depth;
                const int p = part(k, n);
                Sort(k + p + 1, n - (p + 1), depth);
                n = p;
            }
        }
    } sorter{swapIfGreater, insertionSort, heapSort, partition};
    const int n = int(holeQueue_.size());
    if (n > 1) sorter.Sort(keys, n, 2 * (int(std::floor(std::log2(double(n)))) + 1));
}

int32_t Context::MergeHoles(int32_t outer) {
    for (int64_t h = 0; h < holeCount_; ++h) {
        const int32_t start = HoleStart(h);
        const int32_t end = h + 1 < holeCount_ ? HoleStart(h + 1) : pointCount_;
        const int32_t ring = LinkRing(start, end, false);
        if (ring < 0) continue;
        if (next_[ring] == ring) steiner_[ring] = 1;
        int32_t leftmost = ring, p = ring;
        do {
            if (x_[p] < x_[leftmost] || (x_[p] == x_[leftmost] && y_[p] < y_[leftmost])) leftmost = p;
            p = next_[p];
        } while (p != ring);
        holeQueue_.push_back(leftmost);
    }
    SortQueue();
    if (segmentIndexAllowed && holeQueue_.size() >= 4 && pointCount_ >= 256) {
        segmentsOn_ = true;
        int32_t first = -1, last = -1, p = outer;
        do {
            int32_t tail = p;
            for (int32_t k = 1; k < SegmentLength && next_[tail] != outer; ++k) tail = next_[tail];
            const int32_t s = NewSegment();
            BuildSegment(s, p, tail);
            if (last >= 0) segNext_[last] = s;
            if (first < 0) first = s;
            last = s;
            p = next_[tail];
        } while (p != outer);
        segNext_[last] = first;
    }
    for (const int32_t hole : holeQueue_) {
        const int32_t bridge = segmentsOn_ ? FindBridgeIndexed(hole, outer) : FindBridge(hole, outer);
        if (bridge < 0) continue;
        const int32_t back = SplitRing(bridge, hole);
        if (segmentsOn_) ResegmentAfterBridge(bridge, back);
        const int32_t kept = DropDegenerateNodes(back, next_[back]);
        // Both ends of the bridge are in one ring now, so the first pass may already have
        // dropped the bridge node; walking on from its stale links would never come back.
        outer = Linked(bridge) ? DropDegenerateNodes(bridge, next_[bridge]) : DropDegenerateNodes(kept, next_[kept]);
    }
    segmentsOn_ = false;
    holeQueue_.clear();
    return outer;
}

int32_t Context::NewSegment() {
    if (size_t(segmentCount_) >= segHead_.size()) {
        const size_t size = segHead_.size() * 2 + 1;
        for (auto* v : {&segHead_, &segTail_, &segNext_}) v->resize(size);
        for (auto* v : {&segMinX_, &segMinY_, &segMaxX_, &segMaxY_}) v->resize(size);
    }
    return segmentCount_++;
}

void Context::GrowBox(int32_t s, int32_t node) {
    const double ex = (std::fabs(x_[node]) + 1) * 1e-9, ey = (std::fabs(y_[node]) + 1) * 1e-9;
    segMinX_[s] = std::min(segMinX_[s], x_[node] - ex);
    segMaxX_[s] = std::max(segMaxX_[s], x_[node] + ex);
    segMinY_[s] = std::min(segMinY_[s], y_[node] - ey);
    segMaxY_[s] = std::max(segMaxY_[s], y_[node] + ey);
}

void Context::BuildSegment(int32_t s, int32_t head, int32_t tail) {
    segHead_[s] = head;
    segTail_[s] = tail;
    segMinX_[s] = segMinY_[s] = std::numeric_limits<double>::infinity();
    segMaxX_[s] = segMaxY_[s] = -std::numeric_limits<double>::infinity();
    int32_t p = head;
    while (true) {
        segment_[p] = s;
        GrowBox(s, p);
        if (p == tail) break;
        p = next_[p];
    }
    GrowBox(s, next_[tail]);
}

int32_t Context::CutSegments(int32_t first, int32_t last, int32_t after) {
    int32_t p = first;
    while (true) {
        int32_t tail = p;
        for (int32_t k = 1; k < SegmentLength && tail != last; ++k) tail = next_[tail];
        const int32_t s = NewSegment();
        BuildSegment(s, p, tail);
        segNext_[after] = s;
        after = s;
        if (tail == last) return s;
        p = next_[tail];
    }
}

void Context::ResegmentAfterBridge(int32_t bridge, int32_t back) {
    const int32_t s = segment_[bridge];
    if (s < 0) {
        segmentsOn_ = false;  // cannot happen for a ring cut whole; the plain search stays exact
        return;
    }
    const int32_t copy = next_[back];  // the copy of bridge
    const int32_t oldNext = next_[copy];
    int32_t successor = segNext_[s];
    if (segTail_[s] != bridge) {
        const int32_t t = NewSegment();
        BuildSegment(t, oldNext, segTail_[s]);
        segNext_[t] = successor;
        successor = t;
    }
    BuildSegment(s, segHead_[s], bridge);
    const int32_t lastNew = CutSegments(next_[bridge], copy, s);
    segNext_[lastNew] = successor;
}

template <typename Skip, typename Visit>
void Context::WalkSegments(int32_t start, Skip skip, Visit visit) const {
    const int32_t s0 = segment_[start];
    // From start to the end of its segment.
    if (!skip(s0)) {
        for (int32_t p = start;; p = next_[p]) {
            if (visit(p)) return;
            if (p == segTail_[s0]) break;
        }
    }
    for (int32_t s = segNext_[s0]; s != s0; s = segNext_[s]) {
        if (segHead_[s] < 0 || skip(s)) continue;
        for (int32_t p = segHead_[s];; p = next_[p]) {
            if (visit(p)) return;
            if (p == segTail_[s]) break;
        }
    }
    // The start of the first segment, up to start.
    if (segHead_[s0] != start && !skip(s0)) {
        for (int32_t p = segHead_[s0]; p != start; p = next_[p]) {
            if (visit(p)) return;
        }
    }
}

int32_t Context::FindBridgeIndexed(int32_t hole, int32_t outer) const {
    if (segment_[outer] < 0) return FindBridge(hole, outer);
    const double hx = x_[hole], hy = y_[hole];
    double qx = -std::numeric_limits<double>::infinity();
    int32_t m = -1;
    bool exact = false;
    WalkSegments(
        outer,
        [&](int32_t s) {
            return hy < segMinY_[s] || hy > segMaxY_[s] || hx < segMinX_[s] || qx >= segMaxX_[s];
        },
        [&](int32_t p) {
            const int32_t n = next_[p];
            if (hy <= y_[p] && hy >= y_[n] && y_[n] != y_[p]) {
                const double x = x_[p] + (hy - y_[p]) * (x_[n] - x_[p]) / (y_[n] - y_[p]);
                if (x <= hx && x > qx) {
                    qx = x;
                    m = x_[p] < x_[n] ? p : n;
                    if (x == hx) exact = true;
                }
            }
            return exact;
        });
    if (m < 0 || exact) return m;
    if (segment_[m] < 0) return FindBridge(hole, outer);

    const double mx = x_[m], my = y_[m];
    double tanMin = std::numeric_limits<double>::infinity();
    int32_t best = m;
    WalkSegments(
        m,
        [&](int32_t s) {
            return mx > segMaxX_[s] || hx < segMinX_[s] || std::min(hy, my) > segMaxY_[s] ||
                   std::max(hy, my) < segMinY_[s];
        },
        [&](int32_t p) {
            if (hx >= x_[p] && x_[p] >= mx && hx != x_[p] &&
                InTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, x_[p], y_[p]) &&
                InsideAtCorner(p, hole)) {
                const double tan = std::fabs(hy - y_[p]) / (hx - x_[p]);
                if (tan < tanMin ||
                    (tan == tanMin && (x_[p] > x_[best] || (x_[p] == x_[best] && SectorInside(best, p))))) {
                    best = p;
                    tanMin = tan;
                }
            }
            return false;
        });
    return best;
}

int32_t Context::FindBridge(int32_t hole, int32_t outer) const {
    const double hx = x_[hole], hy = y_[hole];
    double qx = -std::numeric_limits<double>::infinity();
    int32_t m = -1;
    int32_t p = outer;
    do {
        const int32_t n = next_[p];
        if (hy <= y_[p] && hy >= y_[n] && y_[n] != y_[p]) {
            const double x = x_[p] + (hy - y_[p]) * (x_[n] - x_[p]) / (y_[n] - y_[p]);
            if (x <= hx && x > qx) {
                qx = x;
                m = x_[p] < x_[n] ? p : n;
                if (x == hx) return m;
            }
        }
        p = n;
    } while (p != outer);
    if (m < 0) return -1;

    const int32_t stop = m;
    const double mx = x_[m], my = y_[m];
    double tanMin = std::numeric_limits<double>::infinity();
    int32_t best = m;
    p = m;
    do {
        if (hx >= x_[p] && x_[p] >= mx && hx != x_[p] &&
            InTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, x_[p], y_[p]) && InsideAtCorner(p, hole)) {
            const double tan = std::fabs(hy - y_[p]) / (hx - x_[p]);
            if (tan < tanMin ||
                (tan == tanMin && (x_[p] > x_[best] || (x_[p] == x_[best] && SectorInside(best, p))))) {
                best = p;
                tanMin = tan;
            }
        }
        p = next_[p];
    } while (p != stop);
    return best;
}

int32_t Context::SplitRing(int32_t a, int32_t b) {
    const int32_t a2 = CopyNode(a);
    const int32_t b2 = CopyNode(b);
    const int32_t an = next_[a];
    const int32_t bp = prev_[b];
    next_[a] = b;
    prev_[b] = a;
    next_[a2] = an;
    prev_[an] = a2;
    next_[b2] = a2;
    prev_[a2] = b2;
    next_[bp] = b2;
    prev_[b2] = bp;
    return b2;
}

int32_t Context::DropDegenerateNodes(int32_t start, int32_t end) {
    if (start < 0) return start;
    if (end < 0) end = start;
    int32_t p = start;
    bool again;
    do {
        Spend(1);
        again = false;
        if (!steiner_[p] && (SamePoint(p, next_[p]) || Turn(prev_[p], p, next_[p]) == 0)) {
            UnlinkNode(p);
            p = end = prev_[p];
            if (p == next_[p]) break;
            again = true;
        } else {
            p = next_[p];
        }
    } while (again || p != end);
    return end;
}

void Context::ClipRing(int32_t ear, bool useGrid, int pass) {
    if (ear < 0) return;
    if (pass == 0 && useGrid) BuildCellGrid(ear);
    int32_t stop = ear;
    while (prev_[ear] != next_[ear]) {
        Spend(1);
        const int32_t a = prev_[ear], c = next_[ear];
        if (useGrid ? TestEarInGrid(ear) : TestEar(ear)) {
            Emit(a, ear, c);
            UnlinkNode(ear);
            ear = stop = next_[c];
            continue;
        }
        ear = c;
        if (ear == stop) {
            if (pass == 0) {
                ear = DropDegenerateNodes(ear);
                pass = 1;
            } else if (pass == 1) {
                ear = ResolveLocalCrossings(DropDegenerateNodes(ear));
                pass = 2;
            } else {
                SplitByDiagonal(ear, useGrid);
                return;
            }
            stop = ear;
        }
    }
}

bool Context::TestEar(int32_t ear) {
    const int32_t a = prev_[ear], b = ear, c = next_[ear];
    if (Turn(a, b, c) >= 0) return false;
    const double x0 = Min3(x_[a], x_[b], x_[c]), x1 = Max3(x_[a], x_[b], x_[c]);
    const double y0 = Min3(y_[a], y_[b], y_[c]), y1 = Max3(y_[a], y_[b], y_[c]);
    for (int32_t p = next_[c]; p != a; p = next_[p]) {
        Spend(1);
        if (x_[p] >= x0 && x_[p] <= x1 && y_[p] >= y0 && y_[p] <= y1 &&
            InTriangle(x_[a], y_[a], x_[b], y_[b], x_[c], y_[c], x_[p], y_[p]) && Turn(prev_[p], p, next_[p]) >= 0) {
            return false;
        }
    }
    return true;
}

bool Context::TestEarInGrid(int32_t ear) {
    const int32_t a = prev_[ear], b = ear, c = next_[ear];
    if (Turn(a, b, c) >= 0) return false;
    const double x0 = Min3(x_[a], x_[b], x_[c]), x1 = Max3(x_[a], x_[b], x_[c]);
    const double y0 = Min3(y_[a], y_[b], y_[c]), y1 = Max3(y_[a], y_[b], y_[c]);
    const int32_t c0 = CellOf((x0 - minX_) * scaleX_, cols_), c1 = CellOf((x1 - minX_) * scaleX_, cols_);
    const int32_t r0 = CellOf((y0 - minY_) * scaleY_, rows_), r1 = CellOf((y1 - minY_) * scaleY_, rows_);
    for (int32_t row = r0; row <= r1; ++row) {
        for (int32_t col = c0; col <= c1; ++col) {
            Spend(1);  // an empty cell costs a step too
            for (int32_t p = cellHeads_[size_t(col) + size_t(cols_) * size_t(row)]; p != -1; p = nextInCell_[p]) {
                Spend(1);
                if (p == a || p == b || p == c) continue;
                if (x_[p] >= x0 && x_[p] <= x1 && y_[p] >= y0 && y_[p] <= y1 &&
                    InTriangle(x_[a], y_[a], x_[b], y_[b], x_[c], y_[c], x_[p], y_[p]) &&
                    Turn(prev_[p], p, next_[p]) >= 0) {
                    return false;
                }
            }
        }
    }
    return true;
}

void Context::BuildCellGrid(int32_t start) {
    int64_t n = 0;
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    int32_t p = start;
    do {
        Spend(2);  // this walk and the one filling the cells
        ++n;
        if (!std::isnan(x_[p])) {
            x0 = std::min(x0, x_[p]);
            x1 = std::max(x1, x_[p]);
        }
        if (!std::isnan(y_[p])) {
            y0 = std::min(y0, y_[p]);
            y1 = std::max(y1, y_[p]);
        }
        p = next_[p];
    } while (p != start);
    const double w = x1 - x0, h = y1 - y0;
    const auto target = int32_t(std::max<int64_t>(std::min<int64_t>(n / 2, 65536), 1));
    if (w > 0 && h > 0) {
        const double raw = std::nearbyint(std::sqrt(double(target) * w / h));
        int32_t cols = std::isnan(raw) ? 1 : raw >= 2147483647.0 ? 2147483647 : raw <= 1.0 ? 1 : int32_t(raw);
        cols = std::clamp(cols, 1, target);
        cols_ = cols;
        rows_ = std::max(target / cols, 1);
    } else {
        cols_ = w > 0 ? target : 1;
        rows_ = h > 0 ? target : 1;
    }
    minX_ = x0;
    minY_ = y0;
    scaleX_ = w > 0 ? cols_ / w : 0;
    scaleY_ = h > 0 ? rows_ / h : 0;
    const size_t cells = size_t(cols_) * size_t(rows_);
    if (cells > cellHeads_.size()) cellHeads_.assign(std::max(cellHeads_.size() * 2, cells), -1);
    std::fill(cellHeads_.begin(), cellHeads_.begin() + std::ptrdiff_t(cells), -1);
    ++gridStamp_;
    p = start;
    do {
        const int32_t col = CellOf((x_[p] - minX_) * scaleX_, cols_);
        const int32_t row = CellOf((y_[p] - minY_) * scaleY_, rows_);
        const int32_t cell = col + cols_ * row;
        cell_[p] = cell;
        prevInCell_[p] = -1;
        nextInCell_[p] = cellHeads_[size_t(cell)];
        if (nextInCell_[p] != -1) prevInCell_[nextInCell_[p]] = p;
        cellHeads_[size_t(cell)] = p;
        stamp_[p] = gridStamp_;
        p = next_[p];
    } while (p != start);
}

int32_t Context::ResolveLocalCrossings(int32_t start) {
    int32_t p = start;
    do {
        Spend(1);
        const int32_t a = prev_[p], b = next_[next_[p]];
        if (!SamePoint(a, b) && SegmentsCross(a, p, next_[p], b) && InsideAtCorner(a, b) && InsideAtCorner(b, a)) {
            Emit(a, p, b);
            UnlinkNode(p);
            UnlinkNode(next_[p]);
            p = start = b;
        }
        p = next_[p];
    } while (p != start);
    return DropDegenerateNodes(p);
}

bool Context::MiddleInside(int32_t a, int32_t b) {
    int32_t p = a;
    bool inside = false;
    const double px = (x_[a] + x_[b]) * 0.5, py = (y_[a] + y_[b]) * 0.5;
    do {
        Spend(1);
        const int32_t n = next_[p];
        if ((y_[p] > py) != (y_[n] > py) && y_[n] != y_[p] &&
            px < (x_[n] - x_[p]) * (py - y_[p]) / (y_[n] - y_[p]) + x_[p]) {
            inside = !inside;
        }
        p = n;
    } while (p != a);
    return inside;
}

bool Context::ValidDiagonal(int32_t a, int32_t b) {
    if (vertex_[next_[a]] == vertex_[b] || vertex_[prev_[a]] == vertex_[b]) return false;
    const bool open = InsideAtCorner(a, b) && InsideAtCorner(b, a) && MiddleInside(a, b) &&
                      (Turn(prev_[a], a, prev_[b]) != 0 || Turn(a, prev_[b], b) != 0);
    const bool touching = SamePoint(a, b) && Turn(prev_[a], a, next_[a]) > 0 && Turn(prev_[b], b, next_[b]) > 0;
    if (!open && !touching) return false;
    int32_t p = a;
    do {
        Spend(1);
        const int32_t n = next_[p];
        if (vertex_[p] != vertex_[a] && vertex_[n] != vertex_[a] && vertex_[p] != vertex_[b] && vertex_[n] != vertex_[b] &&
            SegmentsCross(p, n, a, b)) {
            return false;
        }
        p = n;
    } while (p != a);
    return true;
}

void Context::SplitByDiagonal(int32_t start, bool useGrid) {
    int32_t a = start;
    do {
        for (int32_t b = next_[next_[a]]; b != prev_[a]; b = next_[b]) {
            Spend(1);
            if (vertex_[a] != vertex_[b] && ValidDiagonal(a, b)) {
                int32_t c = SplitRing(a, b);
                a = DropDegenerateNodes(a, next_[a]);
                c = DropDegenerateNodes(c, next_[c]);
                ClipRing(a, useGrid, 0);
                ClipRing(c, useGrid, 0);
                return;
            }
        }
        a = next_[a];
    } while (a != start);
}

bool Context::Run(std::span<const double> points, int32_t pointCount, std::span<const int32_t> holeStarts,
                  int32_t holeCount, std::vector<int32_t>& out) {
    nodeCount_ = 0;
    gridStamp_ = 0;
    out_ = &out;
    points_ = points;
    holeStarts_ = holeStarts;
    pointCount_ = pointCount;
    holeCount_ = holeCount;
    // Room for what the spans can actually hold: a count beyond them fails at its first
    // read, and must not make a huge allocation first.
    const int64_t usablePoints = std::clamp<int64_t>(pointCount, 0, int64_t(points.size() / 2));
    const int64_t usableHoles = std::clamp<int64_t>(holeCount, 0, int64_t(holeStarts.size()));
    EnsureNodes(std::max<int64_t>(Capacity() == 0 ? InitialNodes : 0, usablePoints + 2 * usableHoles + 16));
    work_ = 0;
    budget_ = EarClipTriangulator::WorkBudget(usablePoints, usableHoles);
    const size_t outSize = out.size();
    bool finished = true;
    try {
        const int32_t end = holeCount > 0 ? HoleStart(0) : pointCount;
        int32_t outer = LinkRing(0, end, true);
        if (outer >= 0 && prev_[outer] != next_[outer]) {
            if (holeCount > 0) outer = MergeHoles(outer);
            ClipRing(outer, pointCount > GridThreshold, 0);
        }
    } catch (const WorkBudgetSpent&) {
        out.resize(outSize);
        finished = false;
    } catch (...) {
        lastCallWork = work_;
        Release();
        throw;
    }
    lastCallWork = work_;
    Release();
    return finished;
}

thread_local std::unique_ptr<Context> threadContext;

}  // namespace

bool EarClipTriangulator::Triangulate(std::span<const double> points, int32_t pointCount,
                                      std::span<const int32_t> holeStarts, int32_t holeCount,
                                      std::vector<int32_t>& out) {
    if (!threadContext) threadContext = std::make_unique<Context>();
    return threadContext->Run(points, pointCount, holeStarts, holeCount, out);
}

int64_t EarClipTriangulator::WorkBudget(int64_t pointCount, int64_t holeCount) {
    const int64_t n = std::max<int64_t>(pointCount, 0) + 2 * std::max<int64_t>(holeCount, 0) + 16;
    return WorkPerNode * n * std::min(n, QuadraticUpTo);
}

int64_t EarClipTriangulator::LastCallWork() { return lastCallWork; }

int64_t EarClipTriangulator::ContextCapacity() { return threadContext ? threadContext->Capacity() : 0; }

void EarClipTriangulator::AllowSegmentIndex(bool allowed) { segmentIndexAllowed = allowed; }

}  // namespace Render
