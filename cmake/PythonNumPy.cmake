# MORVANE_PYTHON_NUMPY: a Python 3 with NumPy (Debian's python3-numpy), which compiles the context model
# (tools/gen_g2pm.py) and runs its model in the tests. The Python that FindPython3 finds comes first; one
# of its own earlier in PATH (pyenv, a virtual environment) may lack the system's NumPy, so the system's
# python3 is tried next. Set MORVANE_PYTHON_NUMPY to choose another.
if(NOT MORVANE_PYTHON_NUMPY)
    find_package(Python3 COMPONENTS Interpreter REQUIRED)
    foreach(candidate IN ITEMS "${Python3_EXECUTABLE}" /usr/bin/python3)
        execute_process(COMMAND "${candidate}" -c "import numpy"
            RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
        if(status EQUAL 0)
            set(MORVANE_PYTHON_NUMPY "${candidate}" CACHE FILEPATH "Python 3 with NumPy")
            break()
        endif()
    endforeach()
    if(NOT MORVANE_PYTHON_NUMPY)
        message(FATAL_ERROR "The context model is compiled with Python 3 and NumPy: install python3-numpy "
                            "(tools/install-deps.sh), or set MORVANE_PYTHON_NUMPY to a Python that has NumPy.")
    endif()
endif()
