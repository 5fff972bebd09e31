// Local-to-stage matrices through 3D matrices and perspective, and the
// projection and un-projection of points with them.

#include "display/object/Projection3D.h"

#include <cmath>
#include <limits>

#include "display/object/DisplayObject.h"
#include "display/object/DisplayObjectContainer.h"
#include "display/stage/Stage.h"

// ---------------------------------------------------------------- projection

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

const Transform3DState* State3D(const DisplayObject* object) {
    return static_cast<const Transform3DState*>(object->transform3D.get());
}

// The object's matrix in its parent, with its scroll offset unless excluded.
Matrix4x4 LocalMatrix(const DisplayObject* object, bool withScrollRect) {
    Matrix4x4 l = DisplayObject::GetMatrix3DFloats(object);
    if (withScrollRect && object->hasScrollRect)
        l = Matrix4x4::Multiply(l, Matrix4x4::Translation(-object->scrollRect.x, -object->scrollRect.y, 0));
    return l;
}

Stage* StageOf(DisplayObject* object) { return dynamic_cast<Stage*>(object->GetStage()); }

double FocalLength(double fieldOfView, double viewWidth) {
    return std::tan((M_PI - fieldOfView * M_PI / 180.0) / 2.0) * viewWidth / 2.0;
}

}  // namespace

bool DisplayObject::HasMatrix3DInChain(const DisplayObject* object) {
    for (const DisplayObject* node = object; node; node = node->parent)
        if (node->transform3D) return true;
    return false;
}

Matrix4x4 DisplayObject::GetMatrix3DFloats(const DisplayObject* object) {
    Matrix4x4 r;
    if (const Transform3DState* state = State3D(object)) {
        for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(state->matrix[i]);
        return r;
    }
    const Matrix2D& m = object->matrix;
    r.m[0] = m.a;
    r.m[1] = m.b;
    r.m[4] = m.c;
    r.m[5] = m.d;
    r.m[12] = m.tx * 0.05f;
    r.m[13] = m.ty * 0.05f;
    return r;
}

bool DisplayObject::FindPerspectiveProjection(DisplayObject* container, PerspectiveSettings& settings) {
    settings = {};
    if (!container || !container->AsContainer()) return false;
    double fov = 0, viewWidth = 500;
    if (container->perspective) {
        fov = container->perspective->fieldOfView;
        settings.centerX = container->perspective->centerX;
        settings.centerY = container->perspective->centerY;
        Stage* stage = StageOf(container);
        if (!container->isStage && stage) viewWidth = stage->GetWidth();
    } else if (container->isStage) {
        fov = 55;
        settings.centerX = settings.centerY = 250;
    } else if (container->IsMovieRootClip()) {
        fov = 55;
        if (Stage* stage = StageOf(container)) {
            const DisplayRect& r = stage->frameRect;
            settings.centerX = (double(r.xMax) - r.xMin) / 20.0 / 2.0;
            settings.centerY = (double(r.yMax) - r.yMin) / 20.0 / 2.0;
            viewWidth = stage->GetWidth();
        } else {
            settings.centerX = settings.centerY = 250;
        }
    } else {
        return false;
    }
    settings.focalLength = FocalLength(fov, viewWidth);
    return true;
}

Matrix4x4 DisplayObject::GetPerspectiveMatrix(DisplayObject* object) {
    Matrix4x4 accumulated;
    PerspectiveSettings settings;
    bool found = false;
    for (DisplayObject* node = object ? object->parent : nullptr; node; node = node->parent) {
        if (FindPerspectiveProjection(node, settings)) {
            found = true;
            break;
        }
        accumulated = Matrix4x4::Multiply(LocalMatrix(node, true), accumulated);
    }
    if (!found) {
        settings.focalLength = std::tan(1.090830782496456) * 250.0;
        settings.centerX = settings.centerY = 250;
    }
    double f = settings.focalLength;
    if (!(f > 0) || !std::isfinite(f)) f = 0.0001;
    Matrix4x4 p;
    p.m[8] = static_cast<float>(settings.centerX / f);
    p.m[9] = static_cast<float>(settings.centerY / f);
    p.m[10] = 0;
    p.m[11] = static_cast<float>(1.0 / f);
    const Matrix4x4& a = accumulated;
    const double det2D = double(a.m[0]) * a.m[5] - double(a.m[4]) * a.m[1];
    if (!a.IsIdentity() && std::fabs(det2D) > 1e-12)
        return Matrix4x4::Multiply(Matrix4x4::Inverse(a), Matrix4x4::Multiply(p, a));
    return p;
}

Matrix4x4 DisplayObject::GetProjectedMatrix(DisplayObject* object, bool includeOwnScrollRect) {
    DisplayObject* outermost3D = nullptr;
    for (DisplayObject* node = object; node; node = node->parent)
        if (node->transform3D) outermost3D = node;
    Matrix4x4 m;
    for (DisplayObject* node = object; node && !node->isStage; node = node->parent) {
        m = Matrix4x4::Multiply(LocalMatrix(node, node != object || includeOwnScrollRect), m);
        if (node == outermost3D) m = Matrix4x4::Multiply(GetPerspectiveMatrix(node), m);
    }
    return m;
}

namespace {

DisplayPoint Project(const Matrix4x4& m, double x, double y, double z) {
    const double px = m[0] * x + m[4] * y + m[8] * z + m[12];
    const double py = m[1] * x + m[5] * y + m[9] * z + m[13];
    const double w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (std::fabs(w) <= 1e-12) return {NaN, NaN};
    return {px / w, py / w};
}

}  // namespace

DisplayPoint DisplayObject::Local3DToGlobal(DisplayObject* object, double x, double y, double z) {
    return Project(GetProjectedMatrix(object, true), x, y, z);
}

DisplayPoint DisplayObject::ProjectLocalPoint(DisplayObject* object, const DisplayPoint& local) {
    const DisplayPoint p = Project(GetProjectedMatrix(object, false), local.x / 20.0, local.y / 20.0, 0.0);
    return {p.x * 20.0, p.y * 20.0};
}

DisplayPoint DisplayObject::UnprojectStagePoint(DisplayObject* object, const DisplayPoint& stagePoint) {
    const Matrix4x4 m = GetProjectedMatrix(object, false);
    // The z = 0 plane maps by the homography H (rows: x', y', w of (x, y, 1));
    // its inverse by cofactors takes (X, Y, 1) back.
    const double h00 = m[0], h01 = m[4], h02 = m[12];
    const double h10 = m[1], h11 = m[5], h12 = m[13];
    const double h20 = m[3], h21 = m[7], h22 = m[15];
    const double det = h00 * (h11 * h22 - h12 * h21) - h01 * (h10 * h22 - h12 * h20) + h02 * (h10 * h21 - h11 * h20);
    if (std::fabs(det) <= 1e-18) return {NaN, NaN};
    const double X = stagePoint.x / 20.0, Y = stagePoint.y / 20.0;
    const double u = (h11 * h22 - h12 * h21) * X + (h02 * h21 - h01 * h22) * Y + (h01 * h12 - h02 * h11);
    const double v = (h12 * h20 - h10 * h22) * X + (h00 * h22 - h02 * h20) * Y + (h02 * h10 - h00 * h12);
    const double w = (h10 * h21 - h11 * h20) * X + (h01 * h20 - h00 * h21) * Y + (h00 * h11 - h01 * h10);
    if (std::fabs(w / det) <= 1e-18) return {NaN, NaN};
    return {u / w * 20.0, v / w * 20.0};
}
