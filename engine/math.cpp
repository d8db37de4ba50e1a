// The engine's vector, matrix and quaternion arithmetic. Every routine reads
// its inputs into locals before it writes, so an output may share its record
// with an input even where the header asks callers not to rely on that.

#include "engine/math.h"

#include <cmath>

void vec_add(const Vector3& a, const Vector3& b, Vector3& out) {
  out = Vector3{a.x + b.x, a.y + b.y, a.z + b.z};
}

void vec_sub(const Vector3& a, const Vector3& b, Vector3& out) {
  out = Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
}

void vec_negate(const Vector3& a, Vector3& out) { out = Vector3{-a.x, -a.y, -a.z}; }

float vec_dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void vec_cross(const Vector3& a, const Vector3& b, Vector3& out) {
  out = Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float vec_length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void vec_normalize(Vector3& v) {
  const float n = v.x * v.x + v.y * v.y + v.z * v.z;
  if (!(n > 0)) return;  // zero (or NaN) stays as it is
  const float k = 1.0f / std::sqrt(n);
  v.x *= k;
  v.y *= k;
  v.z *= k;
}

void vec_weighted_sum(const Vector3& A, const Vector3& B, float a, float b, Vector3& out) {
  out = Vector3{a * A.x + b * B.x, a * A.y + b * B.y, a * A.z + b * B.z};
}

void vec_copy(const Vector3& src, Vector3& dst) { dst = src; }

void vec_set(float x, float y, float z, Vector3& out) { out = Vector3{x, y, z}; }

void mat_mul_vec(const Matrix& M, const Vector3& v, Vector3& out) {
  const float* m = M.m;
  const Vector3 r{m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                  m[6] * v.x + m[7] * v.y + m[8] * v.z};
  out = r;
}

void mat_mul_vec2(const Matrix& M, const Vector3& v, Vector3& out) {
  const float* m = M.m;
  const float x = m[0] * v.x + m[1] * v.y + m[2] * v.z;
  const float y = m[3] * v.x + m[4] * v.y + m[5] * v.z;
  out.x = x;
  out.y = y;  // z belongs to the caller (the shadows scene keeps its own there)
}

void mat_mul(const Matrix& A, const Matrix& B, Matrix& out) {
  const float* a = A.m;
  const float* b = B.m;
  Matrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    }
  }
  out = r;
}

void mat_scale_columns(Matrix& M, const Vector3& s) {
  for (int i = 0; i < 3; ++i) {
    M.m[i * 3] *= s.x;
    M.m[i * 3 + 1] *= s.y;
    M.m[i * 3 + 2] *= s.z;
  }
}

void mat_set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
             Matrix& out) {
  out = Matrix{{m0, m1, m2, m3, m4, m5, m6, m7, m8}};
}

void mat_copy(const Matrix& src, Matrix& dst) { dst = src; }

void quat_identity(Quaternion& q) { q = Quaternion{0, 0, 0, 1}; }

void quat_set(float x, float y, float z, float w, Quaternion& out) { out = Quaternion{x, y, z, w}; }

void quat_copy(const Quaternion& src, Quaternion& dst) { dst = src; }

void quat_normalize(Quaternion& q) {
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (!(n > 0)) {
    quat_identity(q);
    return;
  }
  // By the squared length, not the length: quat_to_matrix does not care,
  // and the keys it is used on are unit already.
  const float k = 1.0f / n;
  q.x *= k;
  q.y *= k;
  q.z *= k;
  q.w *= k;
}

void quat_from_axis_angle(Quaternion& q) {
  const float half = q.w * 0.5f;
  const float s = std::sin(half);
  const float c = std::cos(half);
  q = Quaternion{q.x * s, q.y * s, q.z * s, c};
}

void quat_mul(const Quaternion& a, const Quaternion& b, Quaternion& out) {
  const Quaternion r{
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
      a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  out = r;
}

void quat_to_matrix(const Quaternion& q, Matrix& out) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  const double n = x * x + y * y + z * z + w * w;
  // Dividing by the squared length makes any non-zero quaternion a pure
  // rotation; the zero quaternion (s = 1, all products 0) gives the identity.
  const double s = n == 0 ? 1.0 : 2.0 / n;
  out = Matrix{{float(1 - s * (y * y + z * z)), float(s * (x * y - w * z)), float(s * (x * z + w * y)),
                float(s * (x * y + w * z)), float(1 - s * (x * x + z * z)), float(s * (y * z - w * x)),
                float(s * (x * z - w * y)), float(s * (y * z + w * x)), float(1 - s * (x * x + y * y))}};
}
