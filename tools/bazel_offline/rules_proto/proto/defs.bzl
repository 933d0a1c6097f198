"""Stand-in for rules_proto: the native proto rules under the names it exports."""

proto_library = native.proto_library
proto_lang_toolchain = native.proto_lang_toolchain
