#pragma once
// The damage model's damage-skin service, which fills Seam<IDamageSkins> when the program starts
// (see DamageSkinService.cpp).
class IDamageSkins;

IDamageSkins& GetDamageSkinService();
