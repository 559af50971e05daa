// The formatter's compiled part, built once for the whole program. Every other
// file includes only {fmt}'s declarations; the definitions behind them, and the
// template instances its headers declare extern, are made here.
#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {

template auto thousands_sep_impl<char>(locale_ref) -> thousands_sep_result<char>;
template auto decimal_point_impl<char>(locale_ref) -> char;

}  // namespace detail
FMT_END_NAMESPACE
