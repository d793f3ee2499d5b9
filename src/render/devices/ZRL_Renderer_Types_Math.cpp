#include "render/devices/ZRL_Renderer_Types_Math.h"

#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <numbers>
#include <stdexcept>

namespace marlith {

namespace {

using TMathMatrixD = double[4][4];

TD3DMatrix& MathStore(TD3DMatrix& Out, const TMathMatrixD& M) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            Out.m[r][c] = static_cast<float>(M[r][c]);
    return Out;
}

void MathIdentityD(TMathMatrixD& M) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            M[r][c] = r == c ? 1.0 : 0.0;
}

glm::dvec3 MathToD(const TD3DVector& V) {
    return {V.x, V.y, V.z};
}

} // namespace

TD3DMatrix& D3DMatrixIdentity(TD3DMatrix& Out) {
    TMathMatrixD m;
    MathIdentityD(m);
    return MathStore(Out, m);
}

TD3DMatrix& D3DMatrixScaling(TD3DMatrix& Out, float X, float Y, float Z) {
    D3DMatrixIdentity(Out);
    Out.m[0][0] = X;
    Out.m[1][1] = Y;
    Out.m[2][2] = Z;
    return Out;
}

TD3DMatrix& D3DMatrixTranslation(TD3DMatrix& Out, float X, float Y, float Z) {
    D3DMatrixIdentity(Out);
    Out.m[3][0] = X;
    Out.m[3][1] = Y;
    Out.m[3][2] = Z;
    return Out;
}

TD3DMatrix& D3DMatrixRotationX(TD3DMatrix& Out, float Angle) {
    const double c = std::cos(static_cast<double>(Angle)), s = std::sin(static_cast<double>(Angle));
    TMathMatrixD m;
    MathIdentityD(m);
    m[1][1] = c;
    m[2][2] = c;
    m[1][2] = -s;
    m[2][1] = s;
    return MathStore(Out, m);
}

TD3DMatrix& D3DMatrixRotationY(TD3DMatrix& Out, float Angle) {
    const double c = std::cos(static_cast<double>(Angle)), s = std::sin(static_cast<double>(Angle));
    TMathMatrixD m;
    MathIdentityD(m);
    m[0][0] = c;
    m[2][2] = c;
    m[0][2] = s;
    m[2][0] = -s;
    return MathStore(Out, m);
}

TD3DMatrix& D3DMatrixRotationZ(TD3DMatrix& Out, float Angle) {
    const double c = std::cos(static_cast<double>(Angle)), s = std::sin(static_cast<double>(Angle));
    TMathMatrixD m;
    MathIdentityD(m);
    m[0][0] = c;
    m[1][1] = c;
    m[0][1] = -s;
    m[1][0] = s;
    return MathStore(Out, m);
}

TD3DMatrix& D3DMatrixMultiply(TD3DMatrix& Out, const TD3DMatrix& A, const TD3DMatrix& B) {
    // Built in a copy, so Out may be A or B.
    TD3DMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum = static_cast<float>(static_cast<double>(sum) +
                                         static_cast<double>(B.m[i][k]) * static_cast<double>(A.m[k][j]));
            r.m[i][j] = sum;
        }
    Out = r;
    return Out;
}

TD3DMatrix& D3DMatrixPerspectiveFovLH(TD3DMatrix& Out, double Near, double Far, double FieldOfView,
                                      double AspectRatio) {
    TMathMatrixD m = {};
    const double y = 1.0 / std::tan(FieldOfView / 2.0);
    m[0][0] = y / AspectRatio;
    m[1][1] = y;
    if (Far != Near) {
        m[2][2] = Far / (Far - Near);
        m[3][2] = -m[2][2] * Near;
    } else {
        m[2][2] = 1.0;
        m[3][2] = -Near;
    }
    m[2][3] = 1.0;
    return MathStore(Out, m);
}

TD3DMatrix& D3DMatrixPerspectiveFovLH_ZoomOffset(TD3DMatrix& Out, double Near, double Far, double FieldOfView,
                                                 double AspectRatio, double ZoomX, double ZoomY,
                                                 double OffsetX, double OffsetY) {
    TMathMatrixD m = {};
    const double y = 1.0 / std::tan(FieldOfView / 2.0);
    m[0][0] = y / AspectRatio * ZoomX;
    m[1][1] = y * ZoomY;
    m[2][0] = -2.0 * OffsetX;
    m[2][1] = 2.0 * OffsetY;
    m[2][2] = Far != Near ? Far / (Far - Near) : 1.0;
    m[2][3] = 1.0;
    m[3][2] = Far != Near ? Near * Far / (Near - Far) : 1.0;
    return MathStore(Out, m);
}

TD3DMatrix DefaultViewMatrix() {
    TD3DMatrix m;
    return D3DMatrixLookAt(m, TD3DVector{0.0f, 0.0f, -2.0f}, TD3DVector{}, TD3DVector{0.0f, 1.0f, 0.0f},
                           0.0f);
}

TD3DMatrix& D3DMatrixLookAt(TD3DMatrix& Out, const TD3DVector& Eye, const TD3DVector& Target,
                            const TD3DVector& Up, float Roll) {
    const glm::dvec3 eye = MathToD(Eye);
    glm::dvec3 z = MathToD(Target) - eye;
    if (glm::length(z) < 1e-6)
        return Out = DefaultViewMatrix();
    z = glm::normalize(z);
    const glm::dvec3 up = MathToD(Up);
    glm::dvec3 y = up - glm::dot(up, z) * z;
    if (glm::length(y) < 1e-6) {
        y = glm::dvec3(0, 1, 0) - z.y * z;
        if (glm::length(y) < 1e-6) {
            y = glm::dvec3(0, 0, 1) - z.z * z;
            if (glm::length(y) < 1e-6)
                return D3DMatrixIdentity(Out);
        }
    }
    y = glm::normalize(y);
    const glm::dvec3 x = glm::cross(y, z);
    const TMathMatrixD m = {{x.x, y.x, z.x, 0.0},
                            {x.y, y.y, z.y, 0.0},
                            {x.z, y.z, z.z, 0.0},
                            {-glm::dot(eye, x), -glm::dot(eye, y), -glm::dot(eye, z), 1.0}};
    MathStore(Out, m);
    if (Roll != 0.0f) {
        // The view turned about its axis: view · R, R the usual Z rotation
        // by -Roll (which is the program's Z rotation by +Roll).
        TD3DMatrix r;
        D3DMatrixRotationZ(r, Roll);
        const TD3DMatrix view = Out;
        D3DMatrixMultiply(Out, r, view);
    }
    return Out;
}

TD3DMatrix& D3DXMatrixRotationYawPitchRoll(TD3DMatrix& Out, float Yaw, float Pitch, float Roll) {
    const double sy = std::sin(double(Yaw)), cy = std::cos(double(Yaw));
    const double sp = std::sin(double(Pitch)), cp = std::cos(double(Pitch));
    const double sr = std::sin(double(Roll)), cr = std::cos(double(Roll));
    TMathMatrixD m;
    MathIdentityD(m);
    m[0][0] = sr * sp * sy + cr * cy;
    m[0][1] = sr * cp;
    m[0][2] = sr * sp * cy - cr * sy;
    m[1][0] = cr * sp * sy - sr * cy;
    m[1][1] = cr * cp;
    m[1][2] = cr * sp * cy + sr * sy;
    m[2][0] = cp * sy;
    m[2][1] = -sp;
    m[2][2] = cp * cy;
    return MathStore(Out, m);
}

bool D3DMatrixToRotationAngles(float& X, float& Y, float& Z, const TD3DMatrix& M) {
    const double pi = std::numbers::pi;
    const double twoPi = 2.0 * pi;
    const double m11 = M.m[0][0], m12 = M.m[0][1], m13 = M.m[0][2];
    const double m21 = M.m[1][0], m22 = M.m[1][1], m23 = M.m[1][2];
    const double m31 = M.m[2][0], m32 = M.m[2][1], m33 = M.m[2][2];
    if (m13 < -1.0 || m13 > 1.0)
        return false;
    const double y1 = std::asin(m13);
    double bestX = 0, bestY = 0, bestZ = 0;
    if (std::fabs(std::cos(y1)) <= 1e-5) {
        // Y at ±90°: M fixes only X + Z (or Z - X). Keep X where it was and
        // give Z the rest.
        const double sinY = m13 > 0 ? 1.0 : -1.0;
        const double sum = std::atan2(m21, m22);
        bestX = X;
        bestY = sinY > 0 ? pi / 2 : -pi / 2;
        bestZ = sinY > 0 ? sum - bestX : sum + bestX;
    } else {
        const double ys[2] = {y1, pi - y1};
        double bestResidual = 0.1;
        bool found = false;
        for (const double y : ys) {
            const double cy = std::cos(y), sy = std::sin(y);
            const double ax = -m23 / cy, az = -m12 / cy;
            if (ax < -1.0 || ax > 1.0 || az < -1.0 || az > 1.0)
                continue;
            const double x1 = -std::asin(m23 / cy);
            const double xs[2] = {x1, pi - x1};
            const double z1 = -std::asin(m12 / cy);
            const double zs[2] = {z1, pi - z1};
            for (const double x : xs)
                for (const double z : zs) {
                    const double cx = std::cos(x), sx = std::sin(x), cz = std::cos(z), sz = std::sin(z);
                    const double residual =
                        std::fabs(m11 - cy * cz) + std::fabs(m21 - (cx * sz + sx * sy * cz)) +
                        std::fabs(m31 - (sx * sz - cx * sy * cz)) +
                        std::fabs(m22 - (cx * cz - sx * sy * sz)) +
                        std::fabs(m32 - (sx * cz + cx * sy * sz)) + std::fabs(m33 - cx * cy);
                    if (residual < bestResidual) {
                        bestResidual = residual;
                        bestX = x;
                        bestY = y;
                        bestZ = z;
                        found = true;
                    }
                }
        }
        if (!found)
            return false;
    }
    const auto nearPrevious = [&](double Angle, double Previous) {
        while (Angle - Previous > twoPi)
            Angle -= twoPi;
        while (Previous - Angle > twoPi)
            Angle += twoPi;
        return static_cast<float>(Angle);
    };
    X = nearPrevious(bestX, X);
    Y = nearPrevious(bestY, Y);
    Z = nearPrevious(bestZ, Z);
    return true;
}

TD3DVector& D3DVec3Set(TD3DVector& Out, float X, float Y, float Z) {
    Out = TD3DVector{X, Y, Z};
    return Out;
}

TD3DVector& D3DVec3Add(TD3DVector& Out, const TD3DVector& A, const TD3DVector& B) {
    Out = TD3DVector{static_cast<float>(double(A.x) + B.x), static_cast<float>(double(A.y) + B.y),
                     static_cast<float>(double(A.z) + B.z)};
    return Out;
}

TD3DVector& D3DVec3Subtract(TD3DVector& Out, const TD3DVector& A, const TD3DVector& B) {
    Out = TD3DVector{static_cast<float>(double(A.x) - B.x), static_cast<float>(double(A.y) - B.y),
                     static_cast<float>(double(A.z) - B.z)};
    return Out;
}

TD3DVector& D3DVec3Scale(TD3DVector& Out, const TD3DVector& A, float S) {
    Out = TD3DVector{static_cast<float>(double(A.x) * S), static_cast<float>(double(A.y) * S),
                     static_cast<float>(double(A.z) * S)};
    return Out;
}

TD3DVector& D3DVec3DivideByScalar(TD3DVector& Out, const TD3DVector& A, float S) {
    Out = TD3DVector{static_cast<float>(double(A.x) / S), static_cast<float>(double(A.y) / S),
                     static_cast<float>(double(A.z) / S)};
    return Out;
}

float D3DVec3Length(const TD3DVector& A) {
    return static_cast<float>(glm::length(MathToD(A)));
}

TD3DVector& D3DVec3Normalize(TD3DVector& Out, const TD3DVector& A) {
    const glm::dvec3 v = MathToD(A);
    const double length = glm::length(v);
    if (length == 0.0) {
        Out = TD3DVector{};
        return Out;
    }
    Out = TD3DVector{static_cast<float>(v.x / length), static_cast<float>(v.y / length),
                     static_cast<float>(v.z / length)};
    return Out;
}

float D3DVec3Dot(const TD3DVector& A, const TD3DVector& B) {
    return static_cast<float>(glm::dot(MathToD(A), MathToD(B)));
}

TD3DVector& D3DVec3Cross(TD3DVector& Out, const TD3DVector& A, const TD3DVector& B) {
    const glm::dvec3 c = glm::cross(MathToD(A), MathToD(B));
    Out = TD3DVector{static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)};
    return Out;
}

TD3DVector& D3DVec3TransformCoordAffine(TD3DVector& Out, const TD3DVector& V, const TD3DMatrix& M) {
    const double x = V.x, y = V.y, z = V.z;
    const TD3DVector r{static_cast<float>(x * M.m[0][0] + y * M.m[1][0] + z * M.m[2][0] + M.m[3][0]),
                       static_cast<float>(x * M.m[0][1] + y * M.m[1][1] + z * M.m[2][1] + M.m[3][1]),
                       static_cast<float>(x * M.m[0][2] + y * M.m[1][2] + z * M.m[2][2] + M.m[3][2])};
    Out = r;
    return Out;
}

glm::mat4 ToGLM(const TD3DMatrix& M) {
    glm::mat4 g;
    static_assert(sizeof(g) == sizeof(M.m));
    std::memcpy(&g, M.m, sizeof(M.m));
    return g;
}

TD3DMatrix FromGLM(const glm::mat4& M) {
    TD3DMatrix d;
    std::memcpy(d.m, &M, sizeof(d.m));
    return d;
}

// ---------------------------------------------------------------------------

void TZRL_VertexDataClass_D3D_Vertex::IncDataPointer(int32_t Incrementor) {
    FVertexDataPointer += static_cast<ptrdiff_t>(Incrementor) * 48;
}

TD3DVector* TZRL_VertexDataClass_D3D_Vertex::Pos() {
    return reinterpret_cast<TD3DVector*>(FVertexDataPointer);
}

TD3DVector* TZRL_VertexDataClass_D3D_Vertex::Normal() {
    return reinterpret_cast<TD3DVector*>(FVertexDataPointer + 12);
}

TZRL_D3D_TexCoord* TZRL_VertexDataClass_D3D_Vertex::Tex(int32_t Index) {
    return reinterpret_cast<TZRL_D3D_TexCoord*>(FVertexDataPointer + 24 + 8 * Index);
}

TD3DVector* TZRL_VertexDataClass_D3D_Vertex::Tangent() {
    throw std::logic_error("TZRL_VertexDataClass_D3D_Vertex.Tangent: the vertex has no tangent");
}

TD3DVector* TZRL_VertexDataClass_D3D_Vertex::BiNormal() {
    throw std::logic_error("TZRL_VertexDataClass_D3D_Vertex.BiNormal: the vertex has no binormal");
}

void TZRL_VertexDataClass_D3D_3DMeshVertex_NTB::IncDataPointer(int32_t Incrementor) {
    FVertexDataPointer += static_cast<ptrdiff_t>(Incrementor) * 72;
}

TD3DVector* TZRL_VertexDataClass_D3D_3DMeshVertex_NTB::Pos() {
    return reinterpret_cast<TD3DVector*>(FVertexDataPointer);
}

TD3DVector* TZRL_VertexDataClass_D3D_3DMeshVertex_NTB::Normal() {
    return reinterpret_cast<TD3DVector*>(FVertexDataPointer + 12);
}

TZRL_D3D_TexCoord* TZRL_VertexDataClass_D3D_3DMeshVertex_NTB::Tex(int32_t Index) {
    return reinterpret_cast<TZRL_D3D_TexCoord*>(FVertexDataPointer + 48 + 8 * Index);
}

TD3DVector* TZRL_VertexDataClass_D3D_3DMeshVertex_NTB::Tangent() {
    return reinterpret_cast<TD3DVector*>(FVertexDataPointer + 24);
}

TD3DVector* TZRL_VertexDataClass_D3D_3DMeshVertex_NTB::BiNormal() {
    return reinterpret_cast<TD3DVector*>(FVertexDataPointer + 36);
}

} // namespace marlith
