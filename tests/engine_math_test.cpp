// The engine's vector, matrix and quaternion arithmetic: the zero and scaled
// cases, the engine's own pi, and outputs that share a record with an input.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math.h"

namespace {

// EXPECT_FLOAT_EQ allows four units in the last place, a margin that shrinks with the value. Where
// 0 is expected, even a residue of 1e-8 fails, so this helper suits results whose zeros come out
// exact.
void expect_vec(const Vector3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

void expect_quat(const Quaternion& q, float x, float y, float z, float w) {
  EXPECT_FLOAT_EQ(q.x, x);
  EXPECT_FLOAT_EQ(q.y, y);
  EXPECT_FLOAT_EQ(q.z, z);
  EXPECT_FLOAT_EQ(q.w, w);
}

// Rounded sines and cosines leave small residues where a matrix should hold 0, so the elements are
// compared within an absolute tolerance instead.
void expect_matrix_near(const Matrix& m, const float (&want)[9], float tolerance = 1e-6f) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], want[i], tolerance) << "element " << i;
}

constexpr float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(EngineMath, DegreesToRadians) {
  EXPECT_FLOAT_EQ(degrees_to_radians(180), 3.141592687f);
  EXPECT_FLOAT_EQ(degrees_to_radians(90), 1.5707964f);
  EXPECT_FLOAT_EQ(degrees_to_radians(-45), -0.78539819f);
}

TEST(EngineMath, VectorNormalize) {
  struct Case {
    Vector3 in;
    Vector3 want;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},            // zero stays zero, no division
      {{3, 0, 4}, {0.6f, 0, 0.8f}},      // ordinary
      {{0, -2, 0}, {0, -1, 0}},          // sign kept
      {{1e-30f, 0, 0}, {1e-30f, 0, 0}},  // the square underflows to 0: left alone
  };
  for (const Case& c : cases) {
    // The call works in place and the table is const, so each case is copied first.
    Vector3 v = c.in;
    vec_normalize(v);
    expect_vec(v, c.want.x, c.want.y, c.want.z);
  }
}

TEST(EngineMath, QuaternionNormalizeDividesByTheSquaredLength) {
  struct Case {
    Quaternion in;
    Quaternion want;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 1}},                  // zero becomes the identity
      {{0, 0, 0, 2}, {0, 0, 0, 0.5f}},               // 2 / 4, not 2 / 2
      {{0, 0, 0, 1}, {0, 0, 0, 1}},                  // unit stays unit
      {{1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 0.25f}},  // length 2, squared 4
  };
  for (const Case& c : cases) {
    Quaternion q = c.in;
    // Dividing by the squared length turns a length L into 1 / L: (1, 1, 1, 1) has length 2 and
    // comes out with length 0.5. Only a unit or a zero input gives a unit result.
    quat_normalize(q);
    expect_quat(q, c.want.x, c.want.y, c.want.z, c.want.w);
  }
}

TEST(EngineMath, QuaternionToMatrixWorksForAnyLength) {
  const float s45 = std::sin(float(M_PI / 4)), c45 = std::cos(float(M_PI / 4));
  // Elements run row by row, so the first column, (0, 1, 0), is where the x axis ends up.
  const float rot_z90[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  struct Case {
    Quaternion q;
    const float (&want)[9];
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, identity},
      {{0, 0, 0, 2}, identity},
      {{0, 0, 0, -1}, identity},
      {{0, 0, s45, c45}, rot_z90},
      {{0, 0, 3 * s45, 3 * c45}, rot_z90},  // scaled by 3: the same rotation
  };
  for (const Case& c : cases) {
    Matrix m;
    quat_to_matrix(c.q, m);
    expect_matrix_near(m, c.want);
  }
}

TEST(EngineMath, QuaternionFromAxisAngle) {
  // The record is input and output at once: the axis in x, y, z and the angle in radians in w go
  // in, and the quaternion replaces them.
  Quaternion q{0, 1, 0, 0};  // any axis, angle 0
  quat_from_axis_angle(q);
  expect_quat(q, 0, 0, 0, 1);
  q = Quaternion{1, 0, 0, 1.2f};
  quat_from_axis_angle(q);
  expect_quat(q, std::sin(0.6f), 0, 0, std::cos(0.6f));
  q = Quaternion{0, 0, 2, 1.2f};  // the axis is not normalised
  quat_from_axis_angle(q);
  // The angle is halved, 1.2 to 0.6, but nothing divides by the axis length, so an axis of length
  // 2 doubles the vector part and the result is not a unit quaternion.
  expect_quat(q, 0, 0, 2 * std::sin(0.6f), std::cos(0.6f));
}

TEST(EngineMath, QuaternionProduct) {
  // q has squared length 0.95, so a product that normalised its result would fail here too.
  const Quaternion one{0, 0, 0, 1}, q{0.1f, -0.2f, 0.3f, 0.9f};
  Quaternion out;
  quat_mul(one, q, out);
  expect_quat(out, q.x, q.y, q.z, q.w);
  quat_mul(q, one, out);
  expect_quat(out, q.x, q.y, q.z, q.w);
  // i j = k, j i = -k: the Hamilton order.
  const Quaternion i{1, 0, 0, 0}, j{0, 1, 0, 0};
  quat_mul(i, j, out);
  expect_quat(out, 0, 0, 1, 0);
  quat_mul(j, i, out);
  expect_quat(out, 0, 0, -1, 0);
  // Two quarter turns about z make a half turn, and the matrix agrees.
  const float s45 = std::sin(float(M_PI / 4)), c45 = std::cos(float(M_PI / 4));
  const Quaternion z90{0, 0, s45, c45};
  quat_mul(z90, z90, out);
  Matrix m;
  quat_to_matrix(out, m);
  // For the product z is 2 s45 c45 = 1 and w is c45 c45 - s45 s45, which may keep a rounding
  // residue. That is why the matrix is compared, with a tolerance, and not the quaternion.
  expect_matrix_near(m, {-1, 0, 0, 0, -1, 0, 0, 0, 1});
}

TEST(EngineMath, MatrixProductsAndColumnScale) {
  Matrix a, b, out;
  mat_set(1, 2, 3, 4, 5, 6, 7, 8, 9, a);
  mat_set(0, 1, 0, 0, 0, 1, 1, 0, 0, b);  // a permutation
  mat_mul(a, b, out);
  // With b on the right the columns of a move round, (1, 2, 3) to (3, 1, 2); with b on the left,
  // below, the rows do.
  expect_matrix_near(out, {3, 1, 2, 6, 4, 5, 9, 7, 8});
  mat_mul(b, a, out);
  expect_matrix_near(out, {4, 5, 6, 7, 8, 9, 1, 2, 3});

  Vector3 v{1, 1, 2}, r;
  mat_mul_vec(a, v, r);
  expect_vec(r, 9, 21, 33);

  Matrix s = a;
  // Each factor scales one column, as a product with a diagonal matrix on the right would, so a
  // vector is scaled before the rest of the matrix acts on it.
  mat_scale_columns(s, Vector3{2, 0, -1});
  expect_matrix_near(s, {2, 0, -3, 8, 0, -6, 14, 0, -9});
}

TEST(EngineMath, SecondRowsProductLeavesZAlone) {
  Matrix a;
  mat_set(1, 2, 3, 4, 5, 6, 7, 8, 9, a);
  Vector3 out{0, 0, 42};
  // x is 1 + 3 = 4 and y is 4 + 6 = 10. A full product would have put 7 + 9 = 16 over the 42.
  mat_mul_vec2(a, Vector3{1, 0, 1}, out);
  expect_vec(out, 4, 10, 42);
}

TEST(EngineMath, OutputsMayShareTheInputsRecord) {
  Matrix a, b;
  mat_set(1, 2, 3, 4, 5, 6, 7, 8, 9, a);
  mat_set(0, 1, 0, 0, 0, 1, 1, 0, 0, b);
  Matrix want;
  mat_mul(a, b, want);
  // Storing each element as soon as it is computed would break this: a[0] would become 3, and the
  // next element, which is the old a[0], would come out 3 instead of 1.
  mat_mul(a, b, a);
  expect_matrix_near(a, want.m);

  Vector3 v{1, 1, 2};
  mat_mul_vec(b, v, v);
  expect_vec(v, 1, 2, 1);
  Vector3 w{1, 0, 1};
  mat_mul_vec2(b, w, w);
  expect_vec(w, 0, 1, 1);

  const float s45 = std::sin(float(M_PI / 4)), c45 = std::cos(float(M_PI / 4));
  Quaternion q{0, 0, s45, c45}, q2{0, 0, s45, c45};
  Quaternion want_q;
  quat_mul(q, q2, want_q);
  quat_mul(q, q2, q);
  expect_quat(q, want_q.x, want_q.y, want_q.z, want_q.w);

  Vector3 x{1, 0, 0}, y{0, 1, 0};
  // The z result is x.x * y.y - x.y * y.x. If the new x.x, 0, were stored before z is worked out,
  // z would be 0 instead of 1.
  vec_cross(x, y, x);
  expect_vec(x, 0, 0, 1);
}

TEST(EngineMath, VectorBasics) {
  const Vector3 a{1, 2, 3}, b{4, -5, 6};
  Vector3 out;
  vec_add(a, b, out);
  expect_vec(out, 5, -3, 9);
  vec_sub(a, b, out);
  expect_vec(out, -3, 7, -3);
  vec_negate(a, out);
  expect_vec(out, -1, -2, -3);
  EXPECT_FLOAT_EQ(vec_dot(a, b), 12);
  vec_cross(a, b, out);
  expect_vec(out, 27, 6, -13);
  EXPECT_FLOAT_EQ(vec_length(Vector3{2, 3, 6}), 7);
  // Each vector has its own weight: x is 0.5 * 1 + 2 * 4 = 8.5 and y is 0.5 * 2 - 2 * 5 = -9.
  vec_weighted_sum(a, b, 0.5f, 2, out);
  expect_vec(out, 8.5f, -9, 13.5f);
}

}  // namespace
