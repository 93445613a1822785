#pragma once
#include <string>
#  include <sys/socket.h>
	#include	<pthread.h>
