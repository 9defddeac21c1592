# The hardening a distribution builds its packages with (the package preset):
# string and memory calls checked against the buffer's known size, stack guards,
# the relocation table read-only and bound at start, programs loaded anywhere.
# The pictures are the same either way: none of these touches arithmetic.
option(QV_HARDEN "Build with the hardening flags of a distribution's package" OFF)
if(QV_HARDEN)
  # The checked calls need the optimiser's knowledge of sizes: not in Debug.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>
                      -fstack-protector-strong)
  # Position-independent by hand, not by CMake's property: that puts its -pie
  # after the engines' own -static-pie, which it would turn into a dynamic link.
  add_compile_options(-fPIE)
  add_link_options(-Wl,-z,relro -Wl,-z,now -pie)
endif()
