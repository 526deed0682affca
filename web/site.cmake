# The page's own steps of make web, after the engine is in build-web/site:
# its npm libraries (npm ci, from the committed package-lock.json, into
# web/node_modules), then build-site.mjs, which bundles the main script and
# the worker with them, draws the icons, writes the service worker's list
# and fails when the whole site weighs more than 200 KB gzipped.
find_program(PBX_NODE node REQUIRED)
find_program(PBX_NPM npm REQUIRED)

set(pbx_web_dir ${CMAKE_CURRENT_SOURCE_DIR})
set(pbx_npm_stamp ${pbx_web_dir}/node_modules/.package-lock.json)
add_custom_command(
  OUTPUT ${pbx_npm_stamp}
  COMMAND ${PBX_NPM} ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${pbx_web_dir}
  DEPENDS ${pbx_web_dir}/package.json ${pbx_web_dir}/package-lock.json
  COMMENT "Installing the page's npm libraries (npm ci)")

file(GLOB pbx_page_sources CONFIGURE_DEPENDS ${pbx_web_dir}/page/* ${pbx_web_dir}/site/*)
set(pbx_page_stamp ${CMAKE_BINARY_DIR}/site-page.stamp)
add_custom_command(
  OUTPUT ${pbx_page_stamp}
  COMMAND ${PBX_NODE} ${pbx_web_dir}/build-site.mjs ${PBX_SITE_DIR}
          ${PROJECT_SOURCE_DIR}/app/shared/pictures/heart.xpm
  COMMAND ${CMAKE_COMMAND} -E touch ${pbx_page_stamp}
  DEPENDS ${pbx_npm_stamp} ${pbx_web_dir}/build-site.mjs ${pbx_web_dir}/png_chunks.mjs
          ${pbx_page_sources}
          ${PROJECT_SOURCE_DIR}/app/shared/pictures/heart.xpm
          pbx_engine ${PBX_SITE_DIR}/engine.js
  COMMENT "Bundling the page into ${PBX_SITE_DIR}")
add_custom_target(site-page ALL DEPENDS ${pbx_page_stamp})
add_dependencies(site site-page)
