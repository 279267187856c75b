# The name of the C++ string that holds an embedded stage text: glsl + the
# file's path under shaders/ in UpperCamelCase
# (post/composite.frag -> glslPostCompositeFrag). The embedding and the
# studio's table of stage files both name the texts by this one rule.
function(shaderSymbolName path out)
  string(REGEX REPLACE "[/_.]" ";" parts "${path}")
  set(name "glsl")
  foreach(part IN LISTS parts)
    string(SUBSTRING "${part}" 0 1 first)
    string(SUBSTRING "${part}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    string(APPEND name "${first}${rest}")
  endforeach()
  set(${out} ${name} PARENT_SCOPE)
endfunction()
