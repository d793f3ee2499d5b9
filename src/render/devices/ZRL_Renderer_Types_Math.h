#pragma once

// The program's 3D math. Matrices are stored row by row with the
// translation in row 4 (row vectors); the rotation builders turn the other
// way than the usual Direct3D helpers, and D3DMatrixMultiply(A, B) is the
// product B · A. Object rotations, cameras and stored shows depend on these
// conventions. Arithmetic runs in double precision and each result element
// is stored as float.
//
// A matrix in this layout has the same bytes as the glm matrix that works
// on column vectors (ToGLM), which is also the form uploaded to shaders.

#include "render/devices/ZRL_Renderer_Types.h"

#include <glm/fwd.hpp>

namespace marlith {

TD3DMatrix& D3DMatrixIdentity(TD3DMatrix& Out);
TD3DMatrix& D3DMatrixScaling(TD3DMatrix& Out, float X, float Y, float Z);
TD3DMatrix& D3DMatrixTranslation(TD3DMatrix& Out, float X, float Y, float Z);
TD3DMatrix& D3DMatrixRotationX(TD3DMatrix& Out, float Angle);
TD3DMatrix& D3DMatrixRotationY(TD3DMatrix& Out, float Angle);
TD3DMatrix& D3DMatrixRotationZ(TD3DMatrix& Out, float Angle);
// Out := B · A: with row vectors a point is moved by B first, then by A.
TD3DMatrix& D3DMatrixMultiply(TD3DMatrix& Out, const TD3DMatrix& A, const TD3DMatrix& B);
TD3DMatrix& D3DMatrixPerspectiveFovLH(TD3DMatrix& Out, double Near, double Far, double FieldOfView,
                                      double AspectRatio);
TD3DMatrix& D3DMatrixPerspectiveFovLH_ZoomOffset(TD3DMatrix& Out, double Near, double Far, double FieldOfView,
                                                 double AspectRatio, double ZoomX, double ZoomY,
                                                 double OffsetX, double OffsetY);
TD3DMatrix& D3DMatrixLookAt(TD3DMatrix& Out, const TD3DVector& Eye, const TD3DVector& Target,
                            const TD3DVector& Up, float Roll);
// Angles X, Y, Z (radians) with M = RotationX(X) · RotationY(Y) ·
// RotationZ(Z), each brought within 2π of the value passed in; false (and
// the angles unchanged) when M is no such rotation.
bool D3DMatrixToRotationAngles(float& X, float& Y, float& Z, const TD3DMatrix& M);
// The rotation of the Direct3D extension library, in its own (row-vector,
// counter-clockwise looking along the axis toward the origin) convention:
// roll about Z, then pitch about X, then yaw about Y (radians).
TD3DMatrix& D3DXMatrixRotationYawPitchRoll(TD3DMatrix& Out, float Yaw, float Pitch, float Roll);

// The view matrix the program starts from: eye (0, 0, -2) looking at the
// origin, up (0, 1, 0).
TD3DMatrix DefaultViewMatrix();

TD3DVector& D3DVec3Set(TD3DVector& Out, float X, float Y, float Z);
TD3DVector& D3DVec3Add(TD3DVector& Out, const TD3DVector& A, const TD3DVector& B);
TD3DVector& D3DVec3Subtract(TD3DVector& Out, const TD3DVector& A, const TD3DVector& B);
TD3DVector& D3DVec3Scale(TD3DVector& Out, const TD3DVector& A, float S);
TD3DVector& D3DVec3DivideByScalar(TD3DVector& Out, const TD3DVector& A, float S);
float D3DVec3Length(const TD3DVector& A);
// A vector of length 0 stays the zero vector.
TD3DVector& D3DVec3Normalize(TD3DVector& Out, const TD3DVector& A);
float D3DVec3Dot(const TD3DVector& A, const TD3DVector& B);
TD3DVector& D3DVec3Cross(TD3DVector& Out, const TD3DVector& A, const TD3DVector& B);
// The row vector (v, 1) times M, without division by w.
TD3DVector& D3DVec3TransformCoordAffine(TD3DVector& Out, const TD3DVector& V, const TD3DMatrix& M);

// The same bytes as a glm matrix on column vectors, and back.
glm::mat4 ToGLM(const TD3DMatrix& M);
TD3DMatrix FromGLM(const glm::mat4& M);

// Walks the vertices of a locked vertex buffer of the standard 48-byte
// vertex.
class TZRL_VertexDataClass_D3D_Vertex {
public:
    TZRL_VertexDataClass_D3D_Vertex() = default;
    virtual ~TZRL_VertexDataClass_D3D_Vertex() = default;

    uint8_t* DataPointer() const { return FVertexDataPointer; }
    void SetDataPointer(void* Pointer) { FVertexDataPointer = static_cast<uint8_t*>(Pointer); }

    // Moves by Incrementor vertices.
    virtual void IncDataPointer(int32_t Incrementor);
    virtual TD3DVector* Pos();
    virtual TD3DVector* Normal();
    // Texture coordinate pair Index (0 to 2, not range-checked).
    virtual TZRL_D3D_TexCoord* Tex(int32_t Index);
    // This vertex has no tangent frame: asking for it is an error.
    virtual TD3DVector* Tangent();
    virtual TD3DVector* BiNormal();

protected:
    uint8_t* FVertexDataPointer = nullptr;
};

// The 72-byte mesh vertex: position, normal, tangent, binormal and three
// coordinate pairs.
class TZRL_VertexDataClass_D3D_3DMeshVertex_NTB : public TZRL_VertexDataClass_D3D_Vertex {
public:
    void IncDataPointer(int32_t Incrementor) override;
    TD3DVector* Pos() override;
    TD3DVector* Normal() override;
    TZRL_D3D_TexCoord* Tex(int32_t Index) override;
    TD3DVector* Tangent() override;
    TD3DVector* BiNormal() override;
};

} // namespace marlith
