#pragma once

// The six parameter IDs and the identifiers of the saved tree. They are part of
// every saved session and preset file: never rename them.
namespace ib::ids
{
inline constexpr const char* width = "width";
inline constexpr const char* bassMono = "bassMono";
inline constexpr const char* bassHz = "bassHz";
inline constexpr const char* protect = "protect";
inline constexpr const char* output = "output";
inline constexpr const char* bypass = "bypass";

// Host order of the parameters.
inline constexpr const char* all[] = { width, bassMono, bassHz, protect, output, bypass };

// The parameters a factory program sets, in the order it sets them.
inline constexpr const char* programParameters[] = { width, bassMono, bassHz, protect };

inline constexpr const char* stateType = "QZImbra";
inline constexpr const char* programAttribute = "program";
} // namespace ib::ids
