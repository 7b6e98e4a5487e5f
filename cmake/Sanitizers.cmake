# AddressSanitizer + UndefinedBehaviorSanitizer for the whole build when
# TILVAR_SANITIZE is on (used by the "asan" preset, engine only).
if(TILVAR_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
