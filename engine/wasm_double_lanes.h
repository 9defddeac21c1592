// Included by fast_vector.cpp after Highway's own headers, once for every target it
// compiles (so it has no include guard). WebAssembly's SIMD has lanes of doubles (f64x2) with IEEE arithmetic
// and conversions, but the Highway of this system gives its WebAssembly target no
// operations on them (HWY_HAVE_FLOAT64 is 0 there). These are the few the fast path
// needs, on the compiler's own intrinsics that Highway's target already uses:
// additions, products and comparisons round and compare as IEEE double does, and
// the conversions are exact widening and narrowing to nearest, ties to even,
// overflow to infinity, subnormals kept (WebAssembly has no other modes).
//
// Every other operation the fast path takes on doubles (loads, stores, masks,
// bit casts, selections) Highway defines for lanes of any type.
//
// ENGINE_DOUBLE_LANES tells the fast path whether the target has double lanes.
#if HWY_TARGET == HWY_WASM && !HWY_HAVE_FLOAT64

HWY_BEFORE_NAMESPACE();
namespace hwy {
namespace HWY_NAMESPACE {

template <size_t N>
HWY_API Vec128<double, N> Zero(Simd<double, N, 0>) {
  return Vec128<double, N>{wasm_f64x2_splat(0.0)};
}
template <size_t N>
HWY_API Vec128<double, N> Set(Simd<double, N, 0>, double t) {
  return Vec128<double, N>{wasm_f64x2_splat(t)};
}
template <size_t N>
HWY_API Vec128<double, N> operator+(Vec128<double, N> a, Vec128<double, N> b) {
  return Vec128<double, N>{wasm_f64x2_add(a.raw, b.raw)};
}
template <size_t N>
HWY_API Vec128<double, N> operator-(Vec128<double, N> a, Vec128<double, N> b) {
  return Vec128<double, N>{wasm_f64x2_sub(a.raw, b.raw)};
}
template <size_t N>
HWY_API Vec128<double, N> operator*(Vec128<double, N> a, Vec128<double, N> b) {
  return Vec128<double, N>{wasm_f64x2_mul(a.raw, b.raw)};
}
template <size_t N>
HWY_API Vec128<double, N> Abs(Vec128<double, N> v) {
  return Vec128<double, N>{wasm_f64x2_abs(v.raw)};
}
template <size_t N>
HWY_API Vec128<double, N> Neg(Vec128<double, N> v) {
  return Vec128<double, N>{wasm_f64x2_neg(v.raw)};
}
// Highway's Eq, Lt, Le, Gt and Ge are written with these.
template <size_t N>
HWY_API Mask128<double, N> operator==(Vec128<double, N> a, Vec128<double, N> b) {
  return Mask128<double, N>{wasm_f64x2_eq(a.raw, b.raw)};
}
template <size_t N>
HWY_API Mask128<double, N> operator<(Vec128<double, N> a, Vec128<double, N> b) {
  return Mask128<double, N>{wasm_f64x2_lt(a.raw, b.raw)};
}
template <size_t N>
HWY_API Mask128<double, N> operator<=(Vec128<double, N> a, Vec128<double, N> b) {
  return Mask128<double, N>{wasm_f64x2_le(a.raw, b.raw)};
}
template <size_t N>
HWY_API Mask128<double, N> operator>(Vec128<double, N> a, Vec128<double, N> b) {
  return Mask128<double, N>{wasm_f64x2_gt(a.raw, b.raw)};
}
template <size_t N>
HWY_API Mask128<double, N> operator>=(Vec128<double, N> a, Vec128<double, N> b) {
  return Mask128<double, N>{wasm_f64x2_ge(a.raw, b.raw)};
}
// The lower floats of v, widened.
template <size_t N>
HWY_API Vec128<double, N> PromoteTo(Simd<double, N, 0>, Vec128<float, N> v) {
  return Vec128<double, N>{wasm_f64x2_promote_low_f32x4(v.raw)};
}
template <size_t N>
HWY_API Vec128<float, N> DemoteTo(Simd<float, N, 0>, Vec128<double, N> v) {
  return Vec128<float, N>{wasm_f32x4_demote_f64x2_zero(v.raw)};
}

}  // namespace HWY_NAMESPACE
}  // namespace hwy
HWY_AFTER_NAMESPACE();

#undef ENGINE_DOUBLE_LANES
#define ENGINE_DOUBLE_LANES 1
#else
#undef ENGINE_DOUBLE_LANES
#define ENGINE_DOUBLE_LANES HWY_HAVE_FLOAT64
#endif
