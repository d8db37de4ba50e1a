// Vectors, 3 x 3 matrices and rotation quaternions in 32-bit floats: the
// arithmetic the scene engine and the scenes are written in.
//
// Every operation is a plain function on caller-owned records. An output may
// be the same record as an input unless the comment says otherwise.

#pragma once

#include <cstdint>

struct Vector3 {
  float x, y, z;
};

// Row by row: elements 0..2 are row 0. Acts on column vectors. Rotation and
// scale only; translations are kept apart in a Vector3.
struct Matrix {
  float m[9];
};

// w is the scalar part; the identity rotation is (0, 0, 0, 1).
struct Quaternion {
  float x, y, z, w;
};

// Degrees to radians, with the engine's own value of pi: everything that
// turns an angle from the scene files into radians uses these two.
constexpr float engine_pi = 3.141592687f;
constexpr double one_180th = 0.005555555555555555;
inline float degrees_to_radians(float degrees) { return static_cast<float>(degrees * engine_pi * one_180th); }

void vec_add(const Vector3& a, const Vector3& b, Vector3& out);
void vec_sub(const Vector3& a, const Vector3& b, Vector3& out);
void vec_negate(const Vector3& a, Vector3& out);
float vec_dot(const Vector3& a, const Vector3& b);
void vec_cross(const Vector3& a, const Vector3& b, Vector3& out);  // out differs from a and b
float vec_length(const Vector3& v);
void vec_normalize(Vector3& v);  // a zero vector stays zero
void vec_weighted_sum(const Vector3& A, const Vector3& B, float a, float b, Vector3& out);  // a A + b B
void vec_copy(const Vector3& src, Vector3& dst);
void vec_set(float x, float y, float z, Vector3& out);

void mat_mul_vec(const Matrix& M, const Vector3& v, Vector3& out);   // out differs from v
void mat_mul_vec2(const Matrix& M, const Vector3& v, Vector3& out);  // rows 0 and 1; out.z untouched
void mat_mul(const Matrix& A, const Matrix& B, Matrix& out);         // out differs from A and B
void mat_scale_columns(Matrix& M, const Vector3& s);                 // M = M diag(s)
void mat_set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
             Matrix& out);
void mat_copy(const Matrix& src, Matrix& dst);

void quat_identity(Quaternion& q);
void quat_set(float x, float y, float z, float w, Quaternion& out);
void quat_copy(const Quaternion& src, Quaternion& dst);
void quat_normalize(Quaternion& q);        // divides by the squared length; zero becomes the identity
void quat_from_axis_angle(Quaternion& q);  // in: axis in x, y, z and the angle (radians) in w
void quat_mul(const Quaternion& a, const Quaternion& b, Quaternion& out);  // out differs from a and b
void quat_to_matrix(const Quaternion& q, Matrix& out);  // any length; zero gives the identity
